/*
 * Tests RecentDrops.add. It takes a time in milliseconds and a running total of drops, and answers
 * how many drops fell within the last ten seconds.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "session/av/RecentDrops.h"

namespace {

struct DropsCase {
    const char* name;
    /// (milliseconds, running total) in reading order.
    std::vector<std::pair<qint64, quint64>> readings;
    /// What the last reading answers.
    quint64 dropped;
};

class RecentDropsTest : public ::testing::TestWithParam<DropsCase> {};

TEST_P(RecentDropsTest, CountsTheLastTenSeconds) {
    RecentDrops drops;
    quint64 answer = 0;
    for (const auto& reading : GetParam().readings) {
        // Only the answer to the last reading is checked.
        answer = drops.add(reading.first, reading.second);
    }
    EXPECT_EQ(answer, GetParam().dropped);
}

// Traces: the first reading is only a base and answers 0. At 10000 the rise seen at 1000 still
// counts (5), but at 11000 it has aged out (0); at 11000 with total 8, only the rise since 6000
// counts (3). A total that falls from 30 to 2 starts counting over (0). After a gap to 30000, the
// count is taken from the last base, 6 minus 4 giving 2.
INSTANTIATE_TEST_SUITE_P(
    Readings, RecentDropsTest,
    ::testing::Values(DropsCase{"FirstReadingIsTheBase", {{0, 7}}, 0},
                      DropsCase{"DropsWithinTheWindow", {{0, 0}, {1000, 5}, {2000, 9}}, 9},
                      DropsCase{"TenSecondsLaterStillCounted", {{0, 0}, {1000, 5}, {10000, 5}}, 5},
                      DropsCase{"AgedOut", {{0, 0}, {1000, 5}, {2000, 5}, {11000, 5}}, 0},
                      DropsCase{
                          "OnlyTheNewerOnesCount", {{0, 0}, {1000, 5}, {6000, 5}, {11000, 8}}, 3},
                      DropsCase{"ANewRoomStartsAgain", {{0, 0}, {1000, 30}, {2000, 2}}, 0},
                      DropsCase{"AGapCountsSinceTheLastBase", {{0, 0}, {1000, 4}, {30000, 6}}, 2}),
    [](const ::testing::TestParamInfo<DropsCase>& info) { return info.param.name; });

}  // namespace
