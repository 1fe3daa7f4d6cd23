// Which voxels a choice of levels measures: every image kind (two, three and four levels,
// a label image, images read by their own levels) against every kind of choice, the
// phase and the sample mask the engine cuts out counted against a plain count of the
// image's values, and the choices that would measure something else refused by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/refusal_text.hpp"
#include "common/text.hpp"
#include "image/own_levels.hpp"
#include "measure/measure.hpp"

namespace tort::testing {
namespace {

constexpr int kW = 7, kH = 5, kZ = 4;

// An image whose voxels take each of the levels in turn, unevenly (every level present).
std::vector<std::int64_t> Image(const std::vector<std::int64_t>& levels) {
    std::vector<std::int64_t> v;
    for (int z = 0; z < kZ; ++z)
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                v.push_back(
                    levels[static_cast<std::size_t>(x * x + 2 * y + 3 * z) % levels.size()]);
    return v;
}

struct Choice {
    std::optional<std::int64_t> phase, outside;
    std::optional<std::pair<std::int64_t, std::int64_t>> range = std::nullopt;
};

// What the choice should measure, counted on the values alone: the phase voxels, the
// sample's voxels (none: no mask), or the refusal.
struct Expected {
    std::int64_t phase = 0;
    std::optional<std::int64_t> sample;
    std::optional<Refusal::Kind> refused;
};

Expected Count(const std::vector<std::int64_t>& v, const std::vector<std::int64_t>& levels,
               const Choice& c) {
    using K = Refusal::Kind;
    const auto held = [&](std::int64_t l) {
        return std::find(levels.begin(), levels.end(), l) != levels.end();
    };
    const auto count = [&](auto in) {
        return static_cast<std::int64_t>(std::count_if(v.begin(), v.end(), in));
    };
    if ((c.phase && !held(*c.phase)) || (c.outside && !held(*c.outside)))
        return {0, std::nullopt, K::LevelAbsent};
    if (c.range) {
        const auto in = [&](std::int64_t l) { return l >= c.range->first && l <= c.range->second; };
        const std::int64_t n = count(in);
        if (n == 0) return {0, std::nullopt, K::LevelAbsent};
        if (n == static_cast<std::int64_t>(v.size()))
            return {0, std::nullopt, K::RangeIsEveryLevel};
        return {n, std::nullopt, std::nullopt};
    }
    if (c.phase && c.outside) {
        if (*c.phase == *c.outside) return {0, std::nullopt, K::PhaseIsOutside};
        if (levels.size() == 2) return {0, std::nullopt, K::SampleIsPhaseAlone};
        return {count([&](std::int64_t l) { return l == *c.phase; }),
                count([&](std::int64_t l) { return l != *c.outside; }), std::nullopt};
    }
    if (c.phase) return {count([&](std::int64_t l) { return l == *c.phase; }), std::nullopt, {}};
    // The host's convention: two levels, the non-zero one; three or four, 0 outside, 255
    // the other phase; an image beyond 8 bits only as 0 and the phase.
    if (levels.back() > 255 && (levels.size() != 2 || levels.front() != 0))
        return {0, std::nullopt, K::LevelsAboveByte};
    if (levels.size() == 2) return {count([](std::int64_t l) { return l != 0; }), std::nullopt, {}};
    if (levels.size() > 4) return {0, std::nullopt, K::MoreThanFourIntensities};
    return {count([](std::int64_t l) { return l != 0 && l != 255; }),
            count([](std::int64_t l) { return l != 0; }), std::nullopt};
}

// The measurement's input stage on the image, read by its own levels when one exceeds 255
// (as the loaders read such a file: the 8-bit codes and the reading of the levels).
Checked<Measurement> Measured(const std::vector<std::int64_t>& v,
                              const std::vector<std::int64_t>& levels, const Choice& c) {
    std::vector<unsigned char> bytes(v.size());
    ImageInMemory reader({bytes.data(), kW, kH, kZ}, false);
    MeasureRequest request;
    if (levels.back() > 255) {
        Checked<OwnLevels> own = ReadOwnLevels(levels, false, {c.phase, c.outside, c.range});
        if (!own) return own.refusal();
        for (std::size_t u = 0; u < v.size(); ++u)
            bytes[u] = own->code[static_cast<std::size_t>(
                std::find(levels.begin(), levels.end(), v[u]) - levels.begin())];
        reader.ReadByOwnLevels(std::move(*own));
    } else {
        std::transform(v.begin(), v.end(), bytes.begin(),
                       [](std::int64_t l) { return static_cast<unsigned char>(l); });
        request.choice = {c.phase, c.outside, c.range};
    }
    request.image = &reader;
    request.points = [](const MeasureInput&, Comm&) {
        return Checked<StartingPoints>(StartingPoints{});
    };
    MeasureObserver silent;
    return Measure(request, {}, silent);
}

std::int64_t Set(const Volume<unsigned char>& v) {
    return std::count(v.data(), v.data() + v.size(), 255);
}

TEST(LevelChoice, EachChoiceOnEachImageMeasuresTheVoxelsItNamesOrIsRefusedByName) {
    const std::vector<std::vector<std::int64_t>> images = {
        {0, 255},  {0, 85, 170},    {0, 128, 255}, {0, 50, 100, 255}, {0, 1, 2, 3, 4, 5, 6},
        {0, 1792}, {0, 1000, 40000}};
    std::vector<Choice> choices = {{},
                                   {7, {}},
                                   {300, {}},
                                   {0, 7},
                                   {0, 0},
                                   {{}, {}, {{0, 65535}}},
                                   {{}, {}, {{1, 200}}},
                                   {{}, {}, {{201, 254}}}};
    for (const std::int64_t phase : {0, 1, 85, 128, 255, 1000, 1792})
        for (const std::optional<std::int64_t> outside :
             {std::optional<std::int64_t>(), std::optional<std::int64_t>(0),
              std::optional<std::int64_t>(255), std::optional<std::int64_t>(40000)})
            choices.push_back({phase, outside});
    int measured = 0, refused = 0;
    for (const std::vector<std::int64_t>& levels : images) {
        const std::vector<std::int64_t> v = Image(levels);
        for (const Choice& c : choices) {
            std::string what = "levels";
            for (const std::int64_t l : levels)
                what += " " + std::to_string(l);
            what += "; phase " + (c.phase ? std::to_string(*c.phase) : "-") + ", outside " +
                    (c.outside ? std::to_string(*c.outside) : "-") +
                    (c.range ? Format(", range {0}..{1}", c.range->first, c.range->second) : "");
            const Expected want = Count(v, levels, c);
            const Checked<Measurement> m = Measured(v, levels, c);
            if (want.refused) {
                ++refused;
                ASSERT_FALSE(m.ok()) << what;
                EXPECT_EQ(m.refusal().kind, *want.refused)
                    << what << ": " << RefusalLine(m.refusal());
                // A refusal of a choice names the levels the image holds.
                if (*want.refused != Refusal::Kind::MoreThanFourIntensities &&
                    *want.refused != Refusal::Kind::LevelsAboveByte) {
                    EXPECT_NE(RefusalLine(m.refusal()).find(std::to_string(levels.back())),
                              std::string::npos)
                        << what << ": " << RefusalLine(m.refusal());
                }
                continue;
            }
            ++measured;
            ASSERT_TRUE(m.ok()) << what << ": " << RefusalLine(m.refusal());
            const MeasureInput& in = m->input;
            EXPECT_EQ(Set(in.phase), want.phase) << what;
            EXPECT_EQ(in.hasMask, want.sample.has_value()) << what;
            // The mask a levels line announces is the one measured.
            EXPECT_EQ(in.levels.sampleMask, in.hasMask) << what;
            if (want.sample) {
                EXPECT_EQ(Set(in.mask), *want.sample) << what;
            }
            EXPECT_DOUBLE_EQ(in.levels.phaseFraction,
                             static_cast<double>(want.phase) / static_cast<double>(v.size()))
                << what;
        }
    }
    EXPECT_GT(measured, 20);
    EXPECT_GT(refused, 20);
}

TEST(LevelChoice, ARefusedChoiceSaysWhatTheImageHolds) {
    const std::vector<std::int64_t> two = Image({0, 255});
    const auto line = [&](const Choice& c) {
        const Checked<Measurement> m = Measured(two, {0, 255}, c);
        return m.ok() ? std::string("measured") : RefusalLine(m.refusal());
    };
    EXPECT_EQ(line({17, {}}),
              "ERROR LEVELS: THE IMAGE HOLDS NO VOXEL OF THE LEVEL 17: ITS LEVELS ARE 0 255");
    EXPECT_EQ(line({256, {}}),
              "ERROR LEVELS: THE IMAGE HOLDS NO VOXEL OF THE LEVEL 256: ITS LEVELS ARE 0 255");
    EXPECT_EQ(line({0, 7}),
              "ERROR LEVELS: THE IMAGE HOLDS NO VOXEL OF THE LEVEL 7: ITS LEVELS ARE 0 255");
    EXPECT_NE(line({0, 255}).find("WITH LEVEL 255 OUTSIDE THE SAMPLE"), std::string::npos);
    std::vector<std::int64_t> many;
    for (std::int64_t l = 0; l < 40; ++l)
        many.push_back(1000 * l);
    EXPECT_EQ(HeldLevelsText(many), "0 1000 2000 3000 4000 5000 6000 7000 ... (40 LEVELS)");
}

}  // namespace
}  // namespace tort::testing
