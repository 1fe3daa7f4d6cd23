/*
 * Decides which of an image's stored levels form the phase and which code each found level gets,
 * or refuses with a text that lists the levels. A chosen range is tried first, then a chosen phase
 * level; without either, only a two-level image starting at 0 is accepted. The levels must come in
 * ascending order, because the lookup is a binary search and the default case takes the lowest and
 * highest from the ends.
 */
#include "image/own_levels.hpp"

#include <algorithm>
#include <string>

namespace tort {

namespace {

// A total of 0 means the full count is unknown. Levels 0 3 7 with more set give "MORE THAN 3
// LEVELS (0 3 7 ...)", but with a total of 12 "12 LEVELS (0 3 7 ...)", if all three fit the
// listing limit.
std::string Listed(const std::vector<std::int64_t>& levels, bool more, std::int64_t total) {
    const std::int64_t count = total > 0 ? total : static_cast<std::int64_t>(levels.size());
    std::string text =
        (more && total == 0 ? "MORE THAN " : "") + std::to_string(count) + " LEVELS (";
    for (std::size_t k = 0; k < levels.size() && k < kListedLevels; ++k) {
        if (k > 0) text += ' ';
        text += std::to_string(levels[k]);
    }
    if (more || levels.size() > kListedLevels) text += " ...";
    return text + ")";
}

bool Holds(const std::vector<std::int64_t>& levels, std::int64_t v) {
    return std::binary_search(levels.begin(), levels.end(), v);
}

}  // namespace

std::string HeldLevelsText(const std::vector<std::int64_t>& levels, bool more, std::int64_t total) {
    std::string text;
    for (std::size_t k = 0; k < levels.size() && k < kListedLevels; ++k)
        text += (k > 0 ? " " : "") + std::to_string(levels[k]);
    if (more || levels.size() > kListedLevels) {
        const std::int64_t count = total > 0 ? total : static_cast<std::int64_t>(levels.size());
        text += " ... (" + std::string(more && total == 0 ? "MORE THAN " : "") +
                std::to_string(count) + " LEVELS)";
    }
    return text;
}

Checked<OwnLevels> ReadOwnLevels(const std::vector<std::int64_t>& levels, bool more,
                                 const OwnLevelChoice& choice, std::int64_t total) {
    OwnLevels own;
    own.found = levels;
    own.more = more;
    // Without a given total this is the list's length, so only a lower bound when more is set.
    own.total = total > 0 ? total : static_cast<std::int64_t>(levels.size());
    own.code.resize(levels.size());
    if (choice.range) {
        own.chosen = true;
        own.range = choice.range;
        for (std::size_t k = 0; k < levels.size(); ++k) {
            own.code[k] = CodeOf(levels[k], choice);
            if (own.code[k] != 0) own.phase.push_back(levels[k]);
        }
        // A range that catches no found level is refused: 4..6 against levels 0 3 7 gives "4..6/0
        // 3 7".
        if (own.phase.empty())
            return Refusal{Refusal::Kind::LevelAbsent, std::to_string(choice.range->first) + ".." +
                                                           std::to_string(choice.range->second) +
                                                           "/" +
                                                           HeldLevelsText(levels, more, total)};
        return own;
    }
    if (choice.phase) {
        // The outside level is optional and checked only when set.
        for (const std::optional<std::int64_t>& level : {choice.phase, choice.outside})
            if (level && !Holds(levels, *level))
                return Refusal{Refusal::Kind::LevelAbsent,
                               std::to_string(*level) + "/" + HeldLevelsText(levels, more, total)};
        own.chosen = true;
        own.phase = {*choice.phase};
        own.outside = choice.outside;
        for (std::size_t k = 0; k < levels.size(); ++k)
            own.code[k] = CodeOf(levels[k], choice);
        return own;
    }
    // The size is tested before front(), so an empty list is refused without being read. Levels 0
    // and 1000 pass with 1000 as the phase; 1 and 2, or 0 1 2, are refused.
    if (more || levels.size() != 2 || levels.front() != 0)
        return Refusal{Refusal::Kind::LevelsAboveByte, Listed(levels, more, total)};
    own.phase = {levels.back()};
    own.code = {CodeOf(levels.front(), choice), CodeOf(levels.back(), choice)};
    return own;
}

}  // namespace tort
