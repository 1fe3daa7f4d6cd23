#include "app/image_boxes.hpp"

#include <span>
#include <utility>
#include <vector>

namespace tort {

MaybeRefusal ImageBoxes::Prepare(const RowBox& share, Comm& comm) {
    const Checked<formats::LevelsSummary> mine = formats::SummariseBoxLevels(path_, share, choice_);
    // An empty message: this slab could not read its share.
    const std::vector<std::vector<std::byte>> all =
        comm.AllGather(mine ? BytesOf(formats::PackLevels(*mine)) : std::vector<std::byte>());
    if (!mine) return mine.refusal();
    std::optional<formats::LevelsSummary> merged;
    for (const std::vector<std::byte>& packed : all) {
        const std::vector<std::int64_t> integers = ValuesOf<std::int64_t>(packed);
        const std::optional<formats::LevelsSummary> s = formats::UnpackLevels(integers);
        if (!s) return Refusal{Refusal::Kind::FileUnreadable, {}};
        merged = merged ? formats::MergeLevels(*merged, *s) : *s;
    }
    whole_ = merged;
    if (announce_ && formats::AnnouncesConversion(shape_, *whole_)) announce_();
    return std::nullopt;
}

Checked<ImageRows> ImageBoxes::Load(const RowBox& box) {
    Checked<LoadedVolume<unsigned char>> loaded = formats::LoadBoxUC(path_, box, *whole_, choice_);
    if (!loaded) return loaded.refusal();
    ImageRows rows;
    rows.owned = std::move(loaded->volume);
    rows.voxels = rows.owned;
    rows.is2D = loaded->is2D;
    rows.ownLevels = std::move(loaded->ownLevels);
    rows.minIsWhite = loaded->minIsWhite;
    return rows;
}

}  // namespace tort
