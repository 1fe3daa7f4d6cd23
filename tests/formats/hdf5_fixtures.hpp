// Small HDF5 files as beamlines write them, by HDF5's own library: datasets of every
// sample type, contiguous or in chunks, through the filters Debian ships (deflate and
// shuffle built in, LZ4 and Blosc as plugins), Data Exchange and NeXus layouts, and the
// metadata of their pixel sizes.
#pragma once

#include <hdf5.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "image/containers.hpp"

namespace fixtures {

inline constexpr unsigned kLz4 = 32004;
inline constexpr unsigned kBlosc = 32001;

struct Hdf5Layout {
    std::vector<hsize_t> chunk;     // empty: contiguous
    std::vector<unsigned> filters;  // applied in order: H5Z_FILTER_DEFLATE, kLz4, ...
};

template <class T>
hid_t NativeType() {
    if constexpr (std::is_same_v<T, std::uint8_t>) return H5T_NATIVE_UINT8;
    if constexpr (std::is_same_v<T, std::int8_t>) return H5T_NATIVE_INT8;
    if constexpr (std::is_same_v<T, std::uint16_t>) return H5T_NATIVE_UINT16;
    if constexpr (std::is_same_v<T, std::int16_t>) return H5T_NATIVE_INT16;
    if constexpr (std::is_same_v<T, std::uint32_t>) return H5T_NATIVE_UINT32;
    if constexpr (std::is_same_v<T, std::int32_t>) return H5T_NATIVE_INT32;
    if constexpr (std::is_same_v<T, std::uint64_t>) return H5T_NATIVE_UINT64;
    if constexpr (std::is_same_v<T, std::int64_t>) return H5T_NATIVE_INT64;
    if constexpr (std::is_same_v<T, float>) return H5T_NATIVE_FLOAT;
    return H5T_NATIVE_DOUBLE;
}

inline void Check(herr_t status, const char* what) {
    if (status < 0) throw std::runtime_error(std::string("HDF5 fixture: ") + what);
}

inline void CloseHdf5(hid_t file) {
    Check(H5Fclose(file), "close file");
}

inline hid_t CreateHdf5(const std::string& fn) {
    H5dont_atexit();  // as the reader starts the library (formats/detail/hdf5_handle.hpp)
    const hid_t f = H5Fcreate(fn.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    Check(f, "create file");
    return f;
}

// A dataset at path (its groups made on the way) of the given dims, stored as the file
// type, from buffer of the memory type (nullptr: never written).
inline void WriteRaw(hid_t file, const std::string& path, const std::vector<hsize_t>& dims,
                     hid_t fileType, hid_t memoryType, const void* buffer,
                     const Hdf5Layout& layout = {}, hid_t create = H5P_DEFAULT) {
    const hid_t links = H5Pcreate(H5P_LINK_CREATE);
    H5Pset_create_intermediate_group(links, 1);
    const hid_t dcpl = create == H5P_DEFAULT ? H5Pcreate(H5P_DATASET_CREATE) : H5Pcopy(create);
    if (!layout.chunk.empty())
        Check(H5Pset_chunk(dcpl, static_cast<int>(layout.chunk.size()), layout.chunk.data()),
              "chunk");
    for (const unsigned f : layout.filters) {
        if (f == H5Z_FILTER_DEFLATE) {
            Check(H5Pset_deflate(dcpl, 4), "deflate");
        } else if (f == H5Z_FILTER_SHUFFLE) {
            Check(H5Pset_shuffle(dcpl), "shuffle");
        } else if (f == kBlosc) {
            const unsigned values[7] = {0, 0, 0, 0, 5, 1, 1};  // level 5, shuffle, LZ4
            Check(H5Pset_filter(dcpl, f, H5Z_FLAG_MANDATORY, 7, values), "blosc");
        } else {
            Check(H5Pset_filter(dcpl, f, H5Z_FLAG_MANDATORY, 0, nullptr), "filter");
        }
    }
    const hid_t space = H5Screate_simple(static_cast<int>(dims.size()), dims.data(), nullptr);
    const hid_t data = H5Dcreate2(file, path.c_str(), fileType, space, links, dcpl, H5P_DEFAULT);
    Check(data, "create dataset");
    if (buffer) Check(H5Dwrite(data, memoryType, H5S_ALL, H5S_ALL, H5P_DEFAULT, buffer), "write");
    // Chunks are filtered as they leave the cache: a filter's failure shows here.
    Check(H5Dclose(data), "write chunks");
    H5Sclose(space);
    H5Pclose(dcpl);
    H5Pclose(links);
}

// The volume (or its first plane as a 2D image) as a dataset of its own type.
template <class T>
void WriteVolume(hid_t file, const std::string& path, const tort::Volume<T>& v, bool is2D,
                 const Hdf5Layout& layout = {}) {
    const std::vector<hsize_t> dims =
        is2D ? std::vector<hsize_t>{hsize_t(v.H), hsize_t(v.W)}
             : std::vector<hsize_t>{hsize_t(v.Z), hsize_t(v.H), hsize_t(v.W)};
    WriteRaw(file, path, dims, NativeType<T>(), NativeType<T>(), v.data(), layout);
}

inline void SetString(hid_t object, const char* name, const std::string& value) {
    const hid_t type = H5Tcopy(H5T_C_S1);
    H5Tset_size(type, value.size());
    const hid_t space = H5Screate(H5S_SCALAR);
    const hid_t a = H5Acreate2(object, name, type, space, H5P_DEFAULT, H5P_DEFAULT);
    Check(H5Awrite(a, type, value.data()), "attribute");
    H5Aclose(a);
    H5Sclose(space);
    H5Tclose(type);
}

inline void SetString(hid_t file, const std::string& path, const char* name,
                      const std::string& value) {
    const hid_t object = H5Oopen(file, path.c_str(), H5P_DEFAULT);
    Check(object, "open object");
    SetString(object, name, value);
    H5Oclose(object);
}

// A group at path (made on the way) of the NeXus class given.
inline void NexusGroup(hid_t file, const std::string& path, const std::string& nxClass) {
    const hid_t links = H5Pcreate(H5P_LINK_CREATE);
    H5Pset_create_intermediate_group(links, 1);
    const hid_t g = H5Gcreate2(file, path.c_str(), links, H5P_DEFAULT, H5P_DEFAULT);
    Check(g, "group");
    SetString(g, "NX_class", nxClass);
    H5Gclose(g);
    H5Pclose(links);
}

// A length stored as a float or a double, with its units attribute (none when empty).
inline void WriteLength(hid_t file, const std::string& path, double value, const std::string& units,
                        bool single = false) {
    const float f = static_cast<float>(value);
    WriteRaw(file, path, {1}, single ? H5T_IEEE_F32LE : H5T_IEEE_F64LE,
             single ? H5T_NATIVE_FLOAT : H5T_NATIVE_DOUBLE,
             single ? static_cast<const void*>(&f) : static_cast<const void*>(&value));
    if (!units.empty()) SetString(file, path, "units", units);
}

}  // namespace fixtures
