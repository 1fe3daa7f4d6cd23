#include "images.hpp"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/refusal_text.hpp"
#include "formats/image_box.hpp"
#include "formats/image_kind.hpp"
#include "formats/image_shape.hpp"
#include "formats/load_any.hpp"
#include "platform/files.hpp"

namespace py = pybind11;

namespace tort::python {

namespace {

// The reader's own line names the file and the fault; the program's line the others.
[[noreturn]] void Raise(const Refusal& r) {
    throw py::value_error(
        r.kind == Refusal::Kind::FileUnreadable && !r.subject.empty() ? r.subject : RefusalLine(r));
}

// A missing file as Python says it; a folder or pattern of slices is the reader's to find.
void RaiseIfMissing(const std::string& path) {
    if (platform::Exists(formats::ImageFileOf(path)) ||
        formats::RecogniseImage(path) == formats::ImageKind::Slices)
        return;
    PyErr_SetString(PyExc_FileNotFoundError, ("no such image file: " + path).c_str());
    throw py::error_already_set();
}

formats::ImageShape ShapeOrRaise(const std::string& path) {
    RaiseIfMissing(path);
    const Checked<formats::ImageShape> shape = formats::ProbeImage(path);
    if (!shape) Raise(shape.refusal());
    return *shape;
}

// The samples as numpy holds them, without a copy: the volume lives on in the array's base.
template <class T>
py::array Hand(Volume<T>&& volume, bool is2D) {
    auto owner = std::make_unique<Volume<T>>(std::move(volume));
    Volume<T>* kept = owner.get();
    py::capsule base(kept, [](void* p) { delete static_cast<Volume<T>*>(p); });
    owner.release();  // the capsule owns it now
    std::vector<py::ssize_t> shape = is2D ? std::vector<py::ssize_t>{kept->H, kept->W}
                                          : std::vector<py::ssize_t>{kept->Z, kept->H, kept->W};
    return py::array_t<T>(std::move(shape), kept->data(), base);
}

py::array ReadImage(const std::string& path) {
    const formats::ImageShape shape = ShapeOrRaise(path);
    Checked<formats::Raster> samples = [&] {
        py::gil_scoped_release nogil;
        return formats::ReadBoxSamples(path, RowBox{0, shape.H, 0, shape.Z});
    }();
    if (!samples) throw py::value_error(samples.refusal().subject);
    return std::visit([&](auto& v) { return Hand(std::move(v), samples->image2D); },
                      samples->voxels);
}

// The image as the program loads it for a run, with the same choice of levels: its
// 8-bit voxels and, for an image read by its own levels, how they were read (the
// package's dict of them, as read_levels gives it).
py::tuple LoadImage(const std::string& path, std::optional<std::int64_t> phase,
                    std::optional<std::int64_t> outside,
                    std::optional<std::pair<std::int64_t, std::int64_t>> range) {
    RaiseIfMissing(path);
    Checked<LoadedVolume<unsigned char>> loaded = [&] {
        py::gil_scoped_release nogil;
        return formats::LoadAnyImageUC(path, {}, OwnLevelChoice{phase, outside, range});
    }();
    if (!loaded) Raise(loaded.refusal());
    py::object own = py::none();
    if (loaded->ownLevels) {
        const OwnLevels& levels = *loaded->ownLevels;
        py::dict d;
        d["found"] = py::cast(levels.found);
        d["phase"] = py::cast(levels.phase);
        d["outside"] = levels.outside ? py::object(py::int_(*levels.outside)) : py::none();
        d["chosen"] = levels.chosen;
        d["range"] = levels.range
                         ? py::object(py::make_tuple(levels.range->first, levels.range->second))
                         : py::none();
        d["more"] = levels.more;
        d["total"] = levels.total;
        own = d;
    }
    return py::make_tuple(Hand(std::move(loaded->volume), loaded->is2D), own);
}

// What the file's headers say: the dataset read, and the voxel size in the unit asked
// for ("nm", "um", "mm", "cm" or "m") in array order (z, y, x) with where the file gives
// it, or why its size is not taken.
py::dict ImageMetadata(const std::string& path, const std::string& unit) {
    const formats::ImageShape shape = ShapeOrRaise(path);
    py::dict d;
    d["dataset"] = shape.dataset.empty() ? py::object(py::none()) : py::str(shape.dataset);
    const std::optional<formats::FileVoxelSize> size =
        shape.voxelSize ? formats::VoxelSizeIn(*shape.voxelSize, unit) : std::nullopt;
    if (shape.voxelSize && !size)
        throw py::value_error("unit: '" + unit + "' is no unit of length (nm, um, mm, cm, m)");
    if (size)
        d["voxel_size"] = py::make_tuple(size->z, size->y, size->x);
    else
        d["voxel_size"] = py::none();
    d["source"] = shape.voxelSize ? shape.voxelSize->source : std::string();
    d["note"] = shape.voxelSizeNote;
    d["is2D"] = shape.is2D;
    return d;
}

}  // namespace

void DefineImages(py::module_& m) {
    m.def("read_image", &ReadImage, py::arg("path"));
    m.def("image_metadata", &ImageMetadata, py::arg("path"), py::arg("unit") = "um");
    m.def("load_image", &LoadImage, py::arg("path"), py::arg("phase"), py::arg("outside"),
          py::arg("range"));
}

}  // namespace tort::python
