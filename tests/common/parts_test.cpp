// Loops split among threads: the parts cover the range once, in order, and a failing
// part fails the loop only once every part is done; the executor's teams.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <thread>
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
        Executor executor(c.threads);
        ForParts(
            executor, c.n,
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
    Executor executor(4);
    EXPECT_THROW(ForParts(
                     executor, 8,
                     [&](std::int64_t, std::int64_t, int part) {
                         ++done;
                         if (part == 2) throw std::runtime_error("part 2");
                     },
                     1),
                 std::runtime_error);
    EXPECT_EQ(done.load(), 4);
}

// A team's members run at once: each waits until all have arrived, which would never
// happen if any ran after another. The same workers serve team after team.
TEST(Executor, TeamMembersRunTogetherAndWorkersServeManyTeams) {
    Executor executor(4);
    ASSERT_EQ(executor.Size(), 4);
    for (int round = 0; round < 200; ++round) {
        const int n = 1 + round % 4;
        std::atomic<int> arrived{0};
        std::vector<int> ran(static_cast<std::size_t>(n), 0);
        executor.Team(n, [&](int member) {
            ++arrived;
            while (arrived.load() < n) {
            }
            ran[static_cast<std::size_t>(member)] = 1;
        });
        EXPECT_EQ(ran, std::vector<int>(static_cast<std::size_t>(n), 1));
    }
}

TEST(Executor, ATeamIsCutToTheThreadsThereAreAndTeamsDoNotNest) {
    Executor executor(2);
    std::atomic<int> members{0};
    executor.Team(5, [&](int) { ++members; });
    EXPECT_EQ(members.load(), 2);
    // A member asking for a team, on the caller's thread or on a worker's, is nesting.
    for (const int asking : {0, 1})
        EXPECT_THROW(executor.Team(2,
                                   [&](int member) {
                                       if (member == asking) executor.Team(2, [](int) {});
                                   }),
                     std::logic_error)
            << "member " << asking;
}

// Two threads driving one executor take turns: the teams never overlap (each member
// waits for the whole team, so overlapping teams would also starve each other), and
// every team runs whole.
TEST(Executor, CallersOnTwoThreadsTakeTurns) {
    Executor executor(3);
    std::atomic<int> teamsInside{0}, mostInside{0}, teamsRun{0};
    const auto drive = [&] {
        for (int round = 0; round < 100; ++round) {
            std::atomic<int> arrived{0};
            executor.Team(3, [&](int member) {
                if (member == 0) {
                    const int now = ++teamsInside;
                    int most = mostInside.load();
                    while (now > most && !mostInside.compare_exchange_weak(most, now)) {
                    }
                }
                ++arrived;
                while (arrived.load() < 3) {
                }
                if (member == 0) {
                    --teamsInside;
                    ++teamsRun;
                }
            });
        }
    };
    std::thread other(drive);
    drive();
    other.join();
    EXPECT_EQ(teamsRun.load(), 200);
    EXPECT_EQ(mostInside.load(), 1);
}

}  // namespace
}  // namespace tort
