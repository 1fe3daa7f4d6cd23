#include "images.hpp"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/refusal_text.hpp"
#include "common/text.hpp"
#include "formats/image_box.hpp"
#include "formats/image_kind.hpp"
#include "formats/image_shape.hpp"
#include "formats/load_any.hpp"
#include "image/row_box.hpp"
#include "platform/files.hpp"
#include "settings/settings_table.hpp"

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

// The image, or only the planes [z0, z1) and rows [y0, y1) of it, read as a process of a
// split run reads its slab: a part of a large scan without the whole in memory.
py::array ReadImage(const std::string& path,
                    std::optional<std::pair<std::int64_t, std::int64_t>> planes,
                    std::optional<std::pair<std::int64_t, std::int64_t>> rows) {
    const formats::ImageShape shape = ShapeOrRaise(path);
    const auto [y0, y1] = rows.value_or(std::pair<std::int64_t, std::int64_t>{0, shape.H});
    const auto [z0, z1] = planes.value_or(std::pair<std::int64_t, std::int64_t>{0, shape.Z});
    const RowBox box{y0, y1, z0, z1};
    if (!BoxFits(box, shape.H, shape.Z))
        throw py::value_error(path + ": planes [" + std::to_string(z0) + ", " + std::to_string(z1) +
                              ") and rows [" + std::to_string(y0) + ", " + std::to_string(y1) +
                              ") are not all in the image of " + std::to_string(shape.Z) +
                              " planes of " + std::to_string(shape.H) + " rows");
    Checked<formats::Raster> samples = [&] {
        py::gil_scoped_release nogil;
        return formats::ReadBoxSamples(path, box);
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
    std::string note = shape.voxelSizeNote;
    // The sizes a person may give, and no other, as the command line takes them.
    const auto given = [](double v) { return v >= kSmallestVoxelSize && v <= kLargestVoxelSize; };
    if (size && !(given(size->x) && given(size->y) && given(size->z))) {
        const bool cube = size->x == size->y && size->y == size->z;
        note =
            size->source + " makes it " +
            (cube ? ExactText(size->x)
                  : ExactText(size->x) + " x " + ExactText(size->y) + " x " + ExactText(size->z)) +
            " " + unit + ", beyond the sizes " + ExactText(kSmallestVoxelSize) + " to " +
            ExactText(kLargestVoxelSize);
    }
    if (size && note.empty())
        d["voxel_size"] = py::make_tuple(size->z, size->y, size->x);
    else
        d["voxel_size"] = py::none();
    d["source"] = shape.voxelSize ? shape.voxelSize->source : std::string();
    d["note"] = note;
    d["is2D"] = shape.is2D;
    return d;
}

}  // namespace

void DefineImages(py::module_& m) {
    m.def("read_image", &ReadImage, py::arg("path"), py::arg("planes") = py::none(),
          py::arg("rows") = py::none());
    m.def("image_metadata", &ImageMetadata, py::arg("path"), py::arg("unit") = "um");
    m.def("load_image", &LoadImage, py::arg("path"), py::arg("phase"), py::arg("outside"),
          py::arg("range"));
}

}  // namespace tort::python
