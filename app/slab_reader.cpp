/*
 * Reads an image by boxes of rows while judging its grey levels over the whole. Prepare must
 * succeed before Load, which converts each box by the merged summary, so that all slabs treat a
 * level alike.
 */
#include "app/slab_reader.hpp"

#include <span>
#include <vector>

namespace tort {

MaybeRefusal ImageBoxes::Prepare(const RowBox& share, SlabComm& comm) {
    const Checked<formats::LevelsSummary> mine = formats::SummariseBoxLevels(path_, share, choice_);
    // An empty message: this slab could not read its share.
    const std::vector<std::vector<std::byte>> all =
        comm.Gather(mine ? BytesOf(formats::PackLevels(*mine)) : std::vector<std::byte>());
    // Returned only after the gather, so a process that failed does not leave the others waiting.
    if (!mine) return mine.refusal();
    std::optional<formats::LevelsSummary> merged;
    for (const std::vector<std::byte>& packed : all) {
        const std::vector<std::int64_t> integers = ValuesOf<std::int64_t>(packed);
        const std::optional<formats::LevelsSummary> s = formats::UnpackLevels(integers);
        // The subject stays empty because the fault was met at another process; the run's stop
        // lines test for that.
        if (!s) return Refusal{Refusal::Kind::FileUnreadable, {}};
        merged = merged ? formats::MergeLevels(*merged, *s) : *s;
    }
    whole_ = merged;
    if (announce_ && formats::AnnouncesConversion(shape_, *whole_)) announce_();
    return std::nullopt;
}

Checked<LoadedVolume<unsigned char>> ImageBoxes::Load(const RowBox& box) {
    return formats::LoadBoxUC(path_, box, *whole_, choice_);
}

}  // namespace tort
