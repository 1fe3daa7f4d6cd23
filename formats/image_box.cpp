/*
 * Reads a box of rows from an image of whichever kind the path holds and hands it on a plane at a
 * time. VisitBox picks the reader, fills in the shape and turns a thrown FormatError into a
 * Refusal; the public readers pass it callbacks that copy the samples, tally their levels or
 * convert them to 8 bits. In a split run SummariseBoxLevels comes first, for every box, and the
 * merged summary then goes to LoadBoxUC, so that all boxes are converted by one decision.
 */
#include "formats/image_box.hpp"

#include <algorithm>
#include <optional>
#include <type_traits>
#include <utility>

#include "formats/box_planes.hpp"
#include "formats/format_error.hpp"
#include "formats/hdf5_io.hpp"
#include "formats/image_kind.hpp"
#include "formats/npy_io.hpp"
#include "formats/png_io.hpp"
#include "formats/slice_list.hpp"
#include "formats/tiff_io.hpp"
#include "image/fda_box.hpp"

namespace tort::formats {

namespace {

Refusal Outside(const std::string& path, const RowBox& box, const ImageShape& shape) {
    return Refusal{Refusal::Kind::FileUnreadable,
                   BoxOutsideText(path, box, shape.W, shape.H, shape.Z)};
}

// The box of an .fda file, a plane at a time: one read of each plane's rows.
MaybeRefusal VisitFdaBox(const std::string& path, const RowBox& box, const PlaneRows& each,
                         ImageShape& shape) {
    const Checked<FdaHeader> header = CheckFdaToLoad(path);
    if (!header) return header.refusal();
    shape = ShapeOfFda(*header);
    // The shape is set before this test because the refusal's text quotes the image's size from
    // it.
    if (!BoxFits(box, shape.H, shape.Z)) return Outside(path, box, shape);
    return WithSampleType(shape.sample, [&](auto type) -> MaybeRefusal {
        using T = typename decltype(type)::type;
        // WithSampleType compiles this for all ten sample types, but ShapeOfFda gives only u8,
        // i32, f32 and f64. For the other six the body is empty, and ReadFdaBox is not
        // instantiated.
        if constexpr (std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::int32_t> ||
                      std::is_floating_point_v<T>) {
            Raster rows = MakeRaster<T>(shape.W, box.Rows(), 1, shape.is2D);
            T* out = std::get<Volume<T>>(rows.voxels).data();
            for (std::int64_t z = box.z0; z < box.z1; ++z) {
                // The box is narrowed to the single plane z, so the buffer need hold only one: z0
                // = 4 and z1 = 6 make two reads, of planes 4 and 5.
                if (!ReadFdaBox(path, *header, RowBox{box.y0, box.y1, z, z + 1}, out))
                    return Refusal{Refusal::Kind::FileUnreadable, path};
                each(z, rows);
            }
        }
        return std::nullopt;
    });
}

// The box's rows of the image at path, of the kind given, a plane at a time; its shape
// as its reader tells.
MaybeRefusal VisitBox(const std::string& path, ImageKind kind, const RowBox& box,
                      const PlaneRows& each, ImageShape& shape) {
    // Stays outside the try because the .fda path hands back its refusals as values, while the
    // other readers throw FormatError.
    if (kind == ImageKind::Fda) return VisitFdaBox(path, box, each, shape);
    try {
        switch (kind) {
            case ImageKind::Tiff:
                shape = ReadTiffStackBox(path, box, each);
                return std::nullopt;
            case ImageKind::Png:
                shape = ReadPngGreyBox(path, box, each);
                return std::nullopt;
            case ImageKind::Npy:
                shape = ReadNpyBox(path, box, each);
                return std::nullopt;
            case ImageKind::Hdf5:
                shape = ReadHdf5Box(path, box, each);
                return std::nullopt;
            // Slices leaves the switch for the code below it; Fda has already returned above and
            // is named only to complete the cases.
            case ImageKind::Slices:
            case ImageKind::Fda:
                break;
        }
        // A folder or pattern without slices: said as such, not as a file of another type.
        const std::vector<std::string> files = FindSlices(path);
        if (files.empty()) return NoSlicesIn(path);
        shape = ReadSlicesBox(files, box, each);
        return std::nullopt;
    } catch (const FormatError& e) {
        return Refusal{Refusal::Kind::FileUnreadable, e.what()};
    }
}

Raster RasterOf(SampleType t, std::int64_t W, std::int64_t H, std::int64_t Z, bool is2D) {
    return WithSampleType(
        t, [&](auto type) { return MakeRaster<typename decltype(type)::type>(W, H, Z, is2D); });
}

}  // namespace

Checked<Raster> ReadBoxSamples(const std::string& path, const RowBox& box) {
    std::optional<Raster> samples;
    ImageShape shape;
    const MaybeRefusal refused = VisitBox(
        path, RecogniseImage(path), box,
        [&](std::int64_t z, const Raster& rows) {
            std::visit(
                [&](const auto& v) {
                    using V = std::remove_cvref_t<decltype(v)>;
                    // The element type is known only from the rows the reader gives, so the result
                    // is made at the first plane: an empty volume of that type, then sized to the
                    // box's depth, as rows is one plane deep.
                    if (!samples) {
                        samples.emplace(Raster{V(), rows.image2D});
                        Resize(std::get<V>(samples->voxels), v.W, v.H, box.Planes());
                    }
                    // Planes are placed by their distance from z0, not by order of arrival.
                    // std::get throws std::bad_variant_access should a later plane differ in type
                    // from the first.
                    std::copy_n(v.data(), v.size(),
                                std::get<V>(samples->voxels).data() + (z - box.z0) * v.size());
                },
                rows.voxels);
        },
        shape);
    if (refused) return *refused;
    // No plane was handed over, so the type, width and 2D flag come from the shape that VisitBox
    // filled in.
    if (!samples) return RasterOf(shape.sample, shape.W, box.Rows(), box.Planes(), shape.is2D);
    return std::move(*samples);
}

Checked<LevelsSummary> SummariseBoxLevels(const std::string& path, const RowBox& box,
                                          const OwnLevelChoice& choice) {
    const ImageKind kind = RecogniseImage(path);
    if (kind == ImageKind::Fda) {
        const Checked<FdaHeader> header = CheckFdaToLoad(path);
        if (!header) return header.refusal();
        const ImageShape shape = ShapeOfFda(*header);
        if (!BoxFits(box, shape.H, shape.Z)) return Outside(path, box, shape);
        // Nothing is lost by the empty summary: LoadBoxUC does not ask ReadingOfLevels about an
        // .fda image.
        return LevelsSummary{};
    }
    LevelsTally tally(choice);
    ImageShape shape;
    const MaybeRefusal refused = VisitBox(
        path, kind, box, [&tally](std::int64_t, const Raster& rows) { tally.Add(rows); }, shape);
    if (refused) return *refused;
    return tally.Summary();
}

Checked<LoadedVolume<unsigned char>> LoadBoxUC(const std::string& path, const RowBox& box,
                                               const LevelsSummary& whole,
                                               const OwnLevelChoice& choice) {
    LoadedVolume<unsigned char> loaded;
    const ImageKind kind = RecogniseImage(path);
    if (kind != ImageKind::Fda) {
        // Decided from the whole image's summary, never from this box's samples; otherwise two
        // boxes of one image could be converted by different rules.
        Checked<std::optional<OwnLevels>> reading = ReadingOfLevels(whole, choice);
        if (!reading) return reading.refusal();
        loaded.ownLevels = std::move(*reading);
    }
    const bool byOwnLevels = loaded.ownLevels.has_value();
    bool sized = false;
    ImageShape shape;
    const MaybeRefusal refused = VisitBox(
        path, kind, box,
        [&](std::int64_t z, const Raster& rows) {
            // The width is first known from the rows, so the volume is sized once, at the first
            // plane and for all planes of the box.
            if (!sized) {
                Resize(loaded.volume, rows.W(), box.Rows(), box.Planes());
                sized = true;
            }
            const std::int64_t plane = rows.W() * box.Rows();
            // With W = 100, 20 rows and z0 = 5, a plane is 2000 voxels and plane 7 is written from
            // offset 4000.
            SamplesToUC(rows, byOwnLevels, choice, loaded.volume.data() + (z - box.z0) * plane);
        },
        shape);
    if (refused) return *refused;
    // Gives the volume its size even when the callback never ran.
    if (!sized) Resize(loaded.volume, shape.W, box.Rows(), box.Planes());
    loaded.is2D = shape.is2D;
    loaded.minIsWhite = shape.minIsWhite;
    return loaded;
}

bool AnnouncesConversion(const ImageShape& shape, const LevelsSummary& whole) {
    // The kind is tested before the levels because an .fda image's summary is the empty one and
    // says nothing of it: any .fda image that is not u8 is announced.
    return shape.sample != SampleType::U8 && !(shape.kind != ImageKind::Fda && ByOwnLevels(whole));
}

std::int64_t BoxLoadBytes(const ImageShape& shape, const RowBox& box) {
    const std::int64_t rows = shape.W * box.Rows();
    // For W = 1000, 50 rows and 20 planes of u16: 1,000,000 bytes of 8-bit voxels and 100,000 for
    // the one plane of stored samples.
    return rows * box.Planes() + rows * SampleBytes(shape.sample);
}

}  // namespace tort::formats
