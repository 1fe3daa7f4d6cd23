#include "formats/image_box.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <type_traits>
#include <utility>

#include "formats/box_planes.hpp"
#include "formats/format_error.hpp"
#include "formats/image_kind.hpp"
#include "formats/npy_io.hpp"
#include "formats/png_io.hpp"
#include "formats/slice_list.hpp"
#include "formats/tiff_io.hpp"
#include "image/fda_box.hpp"

namespace tort::formats {

namespace {

template <class Act>
decltype(auto) WithSample(SampleType t, Act&& act) {
    switch (t) {
        case SampleType::U8:
            return act(std::type_identity<std::uint8_t>{});
        case SampleType::I8:
            return act(std::type_identity<std::int8_t>{});
        case SampleType::U16:
            return act(std::type_identity<std::uint16_t>{});
        case SampleType::I16:
            return act(std::type_identity<std::int16_t>{});
        case SampleType::U32:
            return act(std::type_identity<std::uint32_t>{});
        case SampleType::I32:
            return act(std::type_identity<std::int32_t>{});
        case SampleType::U64:
            return act(std::type_identity<std::uint64_t>{});
        case SampleType::I64:
            return act(std::type_identity<std::int64_t>{});
        case SampleType::F32:
            return act(std::type_identity<float>{});
        case SampleType::F64:
            break;
    }
    return act(std::type_identity<double>{});
}

Refusal Outside(const std::string& path, const RowBox& box, const ImageShape& shape) {
    try {
        CheckBoxFits(path, box, shape.W, shape.H, shape.Z);
    } catch (const FormatError& e) {
        return Refusal{Refusal::Kind::FileUnreadable, e.what()};
    }
    return Refusal{Refusal::Kind::FileUnreadable, path};
}

// The box of an .fda file, a plane at a time: one read of each plane's rows.
MaybeRefusal VisitFdaBox(const std::string& path, const RowBox& box, const PlaneRows& each,
                         ImageShape& shape) {
    const Checked<FdaHeader> header = CheckFdaToLoad(path);
    if (!header) return header.refusal();
    shape = ShapeOfFda(*header);
    if (!BoxFits(box, shape.H, shape.Z)) return Outside(path, box, shape);
    return WithSample(shape.sample, [&](auto type) -> MaybeRefusal {
        using T = typename decltype(type)::type;
        if constexpr (std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::int32_t> ||
                      std::is_floating_point_v<T>) {
            Raster rows = MakeRaster<T>(shape.W, box.Rows(), 1, shape.is2D);
            T* out = std::get<Volume<T>>(rows.voxels).data();
            for (std::int64_t z = box.z0; z < box.z1; ++z) {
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
            case ImageKind::Slices:
            case ImageKind::Fda:
                break;
        }
        // A folder or pattern without slices holds no image of any accepted kind.
        const std::vector<std::string> files = FindSlices(path);
        if (files.empty()) return Refusal{Refusal::Kind::FileTypeNotAllowed, path};
        shape = ReadSlicesBox(files, box, each);
        return std::nullopt;
    } catch (const FormatError& e) {
        return Refusal{Refusal::Kind::FileUnreadable, e.what()};
    }
}

// The 8-bit values of samples: each level's code when the image is read by its own
// levels; otherwise by the rules of the .fda element type `fda convert` gives the
// samples (8-bit unsigned as they are, other integers as i32, reals as they are).
template <class T>
void ToUC(const Volume<T>& v, bool byOwnLevels, const OwnLevelChoice& choice, unsigned char* out) {
    const std::int64_t n = v.size();
    const T* s = v.data();
    if (byOwnLevels) {
        for (std::int64_t i = 0; i < n; ++i)
            out[i] = CodeOf(static_cast<std::int64_t>(s[i]), choice);
    } else if constexpr (std::is_same_v<T, std::uint8_t>) {
        std::copy_n(s, n, out);
    } else if constexpr (std::is_integral_v<T>) {
        for (std::int64_t i = 0; i < n; ++i)
            out[i] = ToUnsignedChar(static_cast<std::int32_t>(s[i]));
    } else {
        for (std::int64_t i = 0; i < n; ++i)
            out[i] = ToUnsignedChar(static_cast<double>(s[i]));
    }
}

Raster RasterOf(SampleType t, std::int64_t W, std::int64_t H, std::int64_t Z, bool is2D) {
    return WithSample(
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
                    if (!samples) {
                        samples.emplace(Raster{V(), rows.image2D});
                        Resize(std::get<V>(samples->voxels), v.W, v.H, box.Planes());
                    }
                    std::copy_n(v.data(), v.size(),
                                std::get<V>(samples->voxels).data() + (z - box.z0) * v.size());
                },
                rows.voxels);
        },
        shape);
    if (refused) return *refused;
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
            if (!sized) {
                Resize(loaded.volume, rows.W(), box.Rows(), box.Planes());
                sized = true;
            }
            const std::int64_t plane = rows.W() * box.Rows();
            std::visit(
                [&](const auto& v) {
                    ToUC(v, byOwnLevels, choice, loaded.volume.data() + (z - box.z0) * plane);
                },
                rows.voxels);
        },
        shape);
    if (refused) return *refused;
    if (!sized) Resize(loaded.volume, shape.W, box.Rows(), box.Planes());
    loaded.is2D = shape.is2D;
    return loaded;
}

bool AnnouncesConversion(const ImageShape& shape, const LevelsSummary& whole) {
    return shape.sample != SampleType::U8 && !(shape.kind != ImageKind::Fda && ByOwnLevels(whole));
}

std::int64_t BoxLoadBytes(const ImageShape& shape, const RowBox& box) {
    const std::int64_t rows = shape.W * box.Rows();
    return rows * box.Planes() + rows * SampleBytes(shape.sample);
}

}  // namespace tort::formats
