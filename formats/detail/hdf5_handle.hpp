// What every use of HDF5's C library here shares: identifiers closed by their own call,
// the library kept from printing its error stack, and the stack's most specific message
// for the user's line.
#pragma once

#include <hdf5.h>

#include <string>
#include <utility>

namespace tort::formats::hdf5 {

// An HDF5 identifier, closed by its own call when it goes.
class Handle {
  public:
    Handle() = default;
    Handle(hid_t id, herr_t (*close)(hid_t)) : id_(id), close_(close) {}
    Handle(Handle&& other) noexcept
        : id_(std::exchange(other.id_, H5I_INVALID_HID)), close_(other.close_) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            Reset();
            id_ = std::exchange(other.id_, H5I_INVALID_HID);
            close_ = other.close_;
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { Reset(); }

    hid_t get() const { return id_; }
    explicit operator bool() const { return id_ >= 0; }

  private:
    void Reset() {
        if (id_ >= 0 && close_) close_(id_);
        id_ = H5I_INVALID_HID;
    }

    hid_t id_ = H5I_INVALID_HID;
    herr_t (*close_)(hid_t) = nullptr;
};

inline Handle Dataset(hid_t id) {
    return Handle(id, H5Dclose);
}
inline Handle Group(hid_t id) {
    return Handle(id, H5Gclose);
}
inline Handle Object(hid_t id) {
    return Handle(id, H5Oclose);
}
inline Handle Space(hid_t id) {
    return Handle(id, H5Sclose);
}
inline Handle Type(hid_t id) {
    return Handle(id, H5Tclose);
}
inline Handle Attribute(hid_t id) {
    return Handle(id, H5Aclose);
}
inline Handle Properties(hid_t id) {
    return Handle(id, H5Pclose);
}
inline Handle File(hid_t id) {
    return Handle(id, H5Fclose);
}

// Before HDF5's first call: the library does not close itself at exit (everything this
// program opens it closes; a reader writes nothing), so its filter plugins stay loaded
// until the process ends. Debian's Blosc plugin keeps a context it never frees: unloaded
// by HDF5's exit handler, it would leave that context unreachable, a leak at every exit.
inline void KeepPluginsLoaded() {
    H5dont_atexit();  // refused, harmlessly, once the library has started
}

// While it lives, HDF5 prints nothing of its errors (a leaf prints nothing): the
// caller reads them with LastError instead. The handler before it is restored after.
class QuietErrors {
  public:
    QuietErrors() {
        H5Eget_auto2(H5E_DEFAULT, &func_, &data_);
        H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    }
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;
    ~QuietErrors() { H5Eset_auto2(H5E_DEFAULT, func_, data_); }

  private:
    H5E_auto2_t func_ = nullptr;
    void* data_ = nullptr;
};

// The most specific message on the error stack of HDF5's last failed call (empty when
// the stack is empty), the stack cleared.
std::string LastError();

// Whether the object at path (absolute, or relative to loc) exists: every link on the
// way resolves.
bool PathExists(hid_t loc, const std::string& path);

// The identity of the object behind id, the same for every link to it.
std::string ObjectIdentity(hid_t id);

// A string attribute of an object (fixed or variable length, scalar or of one element),
// trailing NULs and spaces cut; empty when there is none of that name.
std::string StringAttribute(hid_t object, const char* name);

}  // namespace tort::formats::hdf5
