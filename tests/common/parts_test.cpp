// Loops split among threads: the parts cover the range once, in order, and a failing
// part fails the loop only once every part is done.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "common/parts.hpp"

namespace tort {
namespace {

TEST(ForParts, PartsCoverTheRangeOnceInOrder) {
    struct Case {
        int threads;
        std::int64_t n, smallest;
        int parts;
    };
    const Case cases[] = {{1, 10, 1, 1}, {4, 10, 1, 4}, {8, 5, 1, 5}, {4, 10, 3, 3}, {3, 0, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.threads << " threads over " << c.n);
        EXPECT_EQ(PartCount(c.threads, c.n, c.smallest), c.parts);
        std::vector<int> owner(static_cast<std::size_t>(c.n), -1);
        std::vector<std::int64_t> begins(static_cast<std::size_t>(c.parts), -1);
        ForParts(
            c.threads, c.n,
            [&](std::int64_t begin, std::int64_t end, int part) {
                begins[static_cast<std::size_t>(part)] = begin;
                for (std::int64_t i = begin; i < end; ++i)
                    owner[static_cast<std::size_t>(i)] = part;
            },
            c.smallest);
        // Consecutive ranges by part number, each element in exactly one.
        for (std::int64_t i = 0; i < c.n; ++i) {
            ASSERT_GE(owner[static_cast<std::size_t>(i)], 0);
            if (i > 0) {
                EXPECT_GE(owner[static_cast<std::size_t>(i)],
                          owner[static_cast<std::size_t>(i - 1)]);
            }
        }
        for (int p = 0; p < c.parts; ++p)
            EXPECT_EQ(begins[static_cast<std::size_t>(p)], c.n * p / c.parts);
    }
}

TEST(ForParts, AFailingPartIsRethrownOnceAllAreDone) {
    std::atomic<int> done{0};
    EXPECT_THROW(ForParts(
                     4, 8,
                     [&](std::int64_t, std::int64_t, int part) {
                         ++done;
                         if (part == 2) throw std::runtime_error("part 2");
                     },
                     1),
                 std::runtime_error);
    EXPECT_EQ(done.load(), 4);
}

}  // namespace
}  // namespace tort
