// The uplink test's arithmetic on made-up timelines of writes, so that every kind of link can
// be had without a network.
#include <gtest/gtest.h>

#include "media/UplinkMeter.h"

using avengine::media::UplinkMeter;
using Clock = UplinkMeter::Clock;

namespace {

constexpr uint64_t kBuffer = 256 * 1024;
constexpr uint64_t kPacket = 8 * 1024;
constexpr auto kWaitedWrite = std::chrono::milliseconds(2);

Clock::duration milliseconds(double value) {
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double, std::milli>(value));
}

/// A sender behind a link slower than itself, as Linux treats it: the kernel takes a full
/// buffer at once; then each write waits until the link has carried half of it, and the next
/// writes fill it again at once. The meter's figure for a test of `testMs`.
int behindALink(double linkKbps, double testMs) {
    const Clock::time_point start{};
    const Clock::time_point end = start + milliseconds(testMs);
    const double bytesPerMs = linkKbps / 8.0;
    UplinkMeter meter(start, kWaitedWrite, kBuffer);
    Clock::time_point now = start;
    uint64_t queued = 0;
    for (;;) {
        if (queued + kPacket <= kBuffer) {
            meter.addWrite(now, now, kPacket);
            queued += kPacket;
            continue;
        }
        const Clock::time_point ended = now + milliseconds((queued - kBuffer / 2) / bytesPerMs);
        if (ended >= end) {
            meter.addUnfinishedWrite(now, end);
            return meter.kbps(end);
        }
        meter.addWrite(now, ended, kPacket);
        queued = kBuffer / 2 + kPacket;
        now = ended;
    }
}

/// A sender slower than the link: a packet every `everyMs`, none waits, except one write that
/// the scheduler held for `hiccupMs` after a tenth of the test.
int aheadOfTheSender(double everyMs, double testMs, double hiccupMs) {
    const Clock::time_point start{};
    const Clock::time_point end = start + milliseconds(testMs);
    UplinkMeter meter(start, kWaitedWrite, kBuffer);
    bool held = false;
    for (Clock::time_point now = start; now < end;) {
        const bool hiccup = !held && hiccupMs > 0 && now >= start + milliseconds(testMs / 10);
        held = held || hiccup;
        const Clock::time_point ended = now + milliseconds(hiccup ? hiccupMs : everyMs);
        meter.addWrite(now, ended, kPacket);
        now = ended;
    }
    return meter.kbps(end);
}

struct LinkRow {
    const char* name;
    double linkKbps;
    double testMs;
    /// Below this fraction of the link's rate the figure would be wrong (0: a test too short
    /// for the link may read low, never high).
    double lowest;
};

class UplinkMeterLinkTest : public ::testing::TestWithParam<LinkRow> {};

}  // namespace

TEST_P(UplinkMeterLinkTest, ReadsWhatTheLinkCarriedNotWhatTheKernelTook) {
    const LinkRow row = GetParam();
    const int kbps = behindALink(row.linkKbps, row.testMs);
    EXPECT_LE(kbps, row.linkKbps * 1.01);
    EXPECT_GE(kbps, row.linkKbps * row.lowest);
}

INSTANTIATE_TEST_SUITE_P(
    Links, UplinkMeterLinkTest,
    ::testing::Values(
        // A full buffer written at once would pass for 420 kbit/s more over 5 s.
        LinkRow{"BelowTheStandardRole", 500, 5000, 0.99},
        LinkRow{"SlowLinkLongTest", 256, 10000, 0.99}, LinkRow{"TwoMegabits", 2000, 2000, 0.99},
        LinkRow{"FastLinkShortTest", 50000, 500, 0.99},
        // Half the buffer takes most of the test: the figure errs low.
        LinkRow{"SlowLinkShortTest", 500, 2500, 0.5},
        LinkRow{"HalfABufferTakesLongerThanTheTest", 256, 1000, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UplinkMeterTest, ALinkFasterThanTheSenderReadsTheSendersRate) {
    // 8 KiB a millisecond: 65536 kbit/s.
    EXPECT_NEAR(aheadOfTheSender(1, 1000, 0), 65536, 66);
    // One write held by the scheduler costs at most a buffer's worth.
    const int hiccup = aheadOfTheSender(1, 1000, 5);
    EXPECT_LE(hiccup, 65536);
    EXPECT_GE(hiccup, 65536 * 0.9);
}
