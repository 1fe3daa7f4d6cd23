// The HDF5 reader's entry on arbitrary bytes (the seeds are small Data Exchange and NeXus
// files, contiguous, chunked and compressed): whatever the file, the probe and the loader
// end in a shape or in one line that names the file; what the probe accepts the loader
// reads at that shape (or refuses for a chunk it cannot read), and two boxes of its rows
// give the loader's voxels.
#include <algorithm>
#include <cstdint>
#include <string>

#include "formats/image_box.hpp"
#include "formats/image_kind.hpp"
#include "formats/image_shape.hpp"
#include "formats/load_any.hpp"
#include "fuzz/input_file.hpp"

namespace {

using tort::fuzz::InputFile;

// Volumes the harness reads at all: a header may rightly announce more than the input's
// few kilobytes hold when its chunks are compressed, but not more than the fuzzer's
// allocation limit.
constexpr std::int64_t kMostBytes = std::int64_t{32} << 20;

void CheckLine(const tort::Refusal& refusal, const std::string& path) {
    TORT_FUZZ_CHECK(refusal.kind == tort::Refusal::Kind::FileUnreadable);
    TORT_FUZZ_CHECK(refusal.subject.find('\n') == std::string::npos);
    TORT_FUZZ_CHECK(refusal.subject.starts_with(path + ": "));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tort::fuzz::SilenceStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const InputFile file(data, size);
    const std::string& path = file.Path();
    if (tort::formats::RecogniseImage(path) != tort::formats::ImageKind::Hdf5) return 0;

    const auto shape = tort::formats::ProbeImage(path);
    if (!shape) {
        CheckLine(shape.refusal(), path);
        return 0;
    }
    TORT_FUZZ_CHECK(shape->kind == tort::formats::ImageKind::Hdf5);
    TORT_FUZZ_CHECK(shape->W >= 0 && shape->H >= 0 && shape->Z >= 0);
    if (shape->is2D) TORT_FUZZ_CHECK(shape->Z == 1);
    if (shape->voxelSize)
        TORT_FUZZ_CHECK(shape->voxelSize->x > 0 && shape->voxelSize->y > 0 &&
                        shape->voxelSize->z > 0);
    if (shape->Voxels() > kMostBytes / (1 + tort::formats::SampleBytes(shape->sample))) return 0;

    const auto whole = tort::formats::LoadAnyImageUC(path);
    if (!whole) {
        // The levels' refusals name levels, not the file.
        if (whole.refusal().kind == tort::Refusal::Kind::FileUnreadable)
            CheckLine(whole.refusal(), path);
        return 0;
    }
    TORT_FUZZ_CHECK(whole->volume.W == shape->W && whole->volume.H == shape->H &&
                    whole->volume.Z == shape->Z && whole->is2D == shape->is2D);

    // The rows in two boxes, each read alone, are the loader's.
    const tort::RowBox boxes[] = {{0, shape->H / 2, 0, shape->Z},
                                  {shape->H / 2, shape->H, 0, shape->Z}};
    tort::formats::LevelsSummary merged;
    for (const tort::RowBox& box : boxes) {
        const auto summary = tort::formats::SummariseBoxLevels(path, box, {});
        TORT_FUZZ_CHECK(summary.ok());
        merged = tort::formats::MergeLevels(merged, *summary);
    }
    for (const tort::RowBox& box : boxes) {
        const auto part = tort::formats::LoadBoxUC(path, box, merged, {});
        TORT_FUZZ_CHECK(part.ok());
        for (std::int64_t z = 0; z < shape->Z; ++z)
            TORT_FUZZ_CHECK(std::equal(part->volume.data() + z * box.Rows() * shape->W,
                                       part->volume.data() + (z + 1) * box.Rows() * shape->W,
                                       whole->volume.data() + (z * shape->H + box.y0) * shape->W));
    }
    return 0;
}
