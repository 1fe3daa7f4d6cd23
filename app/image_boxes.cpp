/*
 * Reads an image in boxes of rows, using grey levels agreed between the processes. Prepare has to
 * succeed before Load: it gathers one tagged message per process, holding packed levels or the
 * words of a failure, and folds the summaries into whole_, which Load dereferences for each box.
 */
#include "app/image_boxes.hpp"

#include <span>
#include <utility>
#include <vector>

namespace tort {

namespace {

// What a slab tells the others of its share: its levels' summary, or why it could not read
// it (the reader's words, which process 0 says).
constexpr std::int64_t kSummary = 0, kUnread = 1;

// One 64-bit tag leads either form, so the receiver can tell them apart: text follows it byte by
// byte, levels as further integers.
std::vector<std::byte> MessageOf(const Checked<formats::LevelsSummary>& mine) {
    if (!mine) {
        std::vector<std::byte> message = BytesOf(std::vector<std::int64_t>{kUnread});
        const std::string& reason = mine.refusal().subject;
        for (const char c : reason)
            message.push_back(static_cast<std::byte>(c));
        return message;
    }
    std::vector<std::int64_t> integers{kSummary};
    const std::vector<std::int64_t> packed = formats::PackLevels(*mine);
    integers.insert(integers.end(), packed.begin(), packed.end());
    return BytesOf(integers);
}

}  // namespace

MaybeRefusal ImageBoxes::Prepare(const RowBox& share, Comm& comm) {
    const Checked<formats::LevelsSummary> mine = formats::SummariseBoxLevels(path_, share, choice_);
    // Gathered before this process's own refusal is looked at: returning earlier would leave the
    // others waiting in the exchange.
    const std::vector<std::vector<std::byte>> all = comm.AllGather(MessageOf(mine));
    if (!mine) return mine.refusal();
    std::optional<formats::LevelsSummary> merged;
    for (const std::vector<std::byte>& message : all) {
        const std::vector<std::int64_t> integers = ValuesOf<std::int64_t>(message);
        if (!integers.empty() && integers.front() == kUnread) {
            // The text starts after the 8-byte tag: a message of 13 bytes carries 5 characters.
            const auto* text = reinterpret_cast<const char*>(message.data()) + sizeof(std::int64_t);
            return Refusal{Refusal::Kind::FileUnreadable,
                           std::string(text, message.size() - sizeof(std::int64_t))};
        }
        const std::optional<formats::LevelsSummary> s =
            integers.empty() || integers.front() != kSummary
                ? std::nullopt
                : formats::UnpackLevels(std::span(integers).subspan(1));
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
    // Set from owned, so the volume has to be moved in first.
    rows.voxels = rows.owned;
    rows.is2D = loaded->is2D;
    rows.ownLevels = std::move(loaded->ownLevels);
    rows.minIsWhite = loaded->minIsWhite;
    return rows;
}

}  // namespace tort
