/*
 * Tests two pieces of microphone silence detection. The first is SilenceDetector, which is fed a
 * table of timed readings and checked after each update. The second is MicrophoneMeter, driven
 * through MeterRig: the rig's level reader, live flag and clock are plain fields that the meter's
 * callbacks read at call time. Each test changes those fields and then polls at a chosen
 * millisecond. It then checks the meter's levels, its active and silent flags, and how often their
 * signals fire.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <vector>

#include "controller/MicrophoneMeter.h"
#include "controller/SilenceDetector.h"

namespace {

// One reading of the microphone: when, how loud, and whether the window is new.
struct Reading {
    // Clock time in milliseconds handed to update.
    std::int64_t atMs;
    float rmsDbfs;
    // False means no new window of samples arrived since the last reading; the last table case
    // shows that a stale loud level then still counts as quiet.
    bool fresh;
    // What update must return for this reading.
    bool silentAfter;
};

struct SilenceCase {
    const char* name;
    // How long quiet has to last before update reports silence.
    std::int64_t delayMs;
    std::vector<Reading> readings;
};

std::ostream& operator<<(std::ostream& out, const SilenceCase& row) {
    return out << row.name;
}

class SilenceTable : public ::testing::TestWithParam<SilenceCase> {};

TEST_P(SilenceTable, SilentOnlyAfterTheWholeDelay) {
    SilenceDetector detector(GetParam().delayMs);
    for (const Reading& reading : GetParam().readings) {
        // Readings run in order through one detector, so each case traces state carried across
        // calls; the streamed time names the reading that failed.
        EXPECT_EQ(detector.update(reading.atMs, reading.rmsDbfs, reading.fresh),
                  reading.silentAfter)
            << "at " << reading.atMs;
    }
}

// Traces: with a 10000 ms delay, quiet from 0 is not yet silent at 9999 but is at 10000, so
// reaching the delay exactly counts, and -80 and -70 count as quiet. With 1000 ms, the sound at
// 900 restarts the wait and silence comes only at 2500, which is 1000 after the first quiet
// reading at 1500 (at 2400 it is still false). The sound at 2600 ends it at once. A steady -60 is
// never silent, so the threshold itself is sound.
INSTANTIATE_TEST_SUITE_P(
    Table, SilenceTable,
    ::testing::Values(SilenceCase{"QuietForTheDelay",
                                  10000,
                                  {{0, -100.0f, true, false},
                                   {9999, -80.0f, true, false},
                                   {10000, -70.0f, true, true},
                                   {15000, -100.0f, true, true}}},
                      SilenceCase{"ASoundStartsTheWaitAgain",
                                  1000,
                                  {{0, -100.0f, true, false},
                                   {900, -20.0f, true, false},
                                   {1500, -100.0f, true, false},
                                   {2400, -100.0f, true, false},
                                   {2500, -100.0f, true, true},
                                   {2600, -45.0f, true, false}}},
                      SilenceCase{"TheThresholdItselfIsSound",
                                  1000,
                                  {{0, -60.0f, true, false}, {2000, -60.0f, true, false}}},
                      SilenceCase{"NoNewSamplesCountAsSilenceEvenIfTheLastWindowWasLoud",
                                  1000,
                                  {{0, -20.0f, true, false},
                                   {100, -20.0f, false, false},
                                   {1100, -20.0f, false, true}}}),
    [](const ::testing::TestParamInfo<SilenceCase>& info) { return std::string(info.param.name); });

// The meter with a level, a live flag and a clock the test sets.
struct MeterRig {
    // Copied out by the reader callback on every read.
    avengine::AVAudioLevel level;
    // Returned by the reader; false makes the meter treat the read as failed.
    bool readable = true;
    bool live = true;
    qint64 now = 0;
    // Counts reader calls.
    int reads = 0;
    // The reader, live flag and clock are lambdas over this rig's fields, so a test steers the
    // meter just by setting level, readable, live or now before polling; 1000 is the silence delay
    // in milliseconds.
    MicrophoneMeter meter{[this](avengine::AVAudioLevel& out) {
                              ++reads;
                              out = level;
                              return readable;
                          },
                          [this] { return live; }, [this] { return now; }, 1000};

    // Bumping windows makes the next poll see a fresh window; the peak is set 6 dB above rms, so
    // speak(-30) yields the -24 peak checked below.
    void speak(float rmsDbfs) {
        level.micOpen = true;
        level.rmsDbfs = rmsDbfs;
        level.peakDbfs = rmsDbfs + 6.0f;
        ++level.windows;
    }
    // The clock must be set before poll, since the meter reads the time during the poll.
    void pollAt(qint64 atMs) {
        now = atMs;
        meter.poll();
    }
};

// Opening and closing the microphone each emit activeChanged once, giving the count of 2.
TEST(MicrophoneMeter, ReadsOnlyWhileAMicrophoneIsOpen) {
    MeterRig rig;
    QSignalSpy active(&rig.meter, &MicrophoneMeter::activeChanged);
    EXPECT_FALSE(rig.meter.active());
    rig.meter.setMicrophoneOpen(true);
    EXPECT_TRUE(rig.meter.active());
    rig.speak(-30.0f);
    rig.pollAt(0);
    EXPECT_DOUBLE_EQ(rig.meter.rmsDbfs(), -30.0);
    EXPECT_DOUBLE_EQ(rig.meter.peakDbfs(), -24.0);
    rig.meter.setMicrophoneOpen(false);
    EXPECT_FALSE(rig.meter.active());
    // A closed microphone reads as the floor, not as its last sound.
    EXPECT_DOUBLE_EQ(rig.meter.rmsDbfs(), avengine::kAudioLevelFloorDbfs);
    EXPECT_EQ(active.count(), 2);
}

// While not live, quiet readings from 0 to 5000 raise no hint. Once live, quiet from 6000 is still
// not silent at 6999 but is at 7000, 1000 ms on. silentChanged fires once on and once off.
TEST(MicrophoneMeter, PointsOutSilenceOnlyWhileLive) {
    MeterRig rig;
    QSignalSpy silent(&rig.meter, &MicrophoneMeter::silentChanged);
    rig.meter.setMicrophoneOpen(true);
    rig.live = false;
    rig.speak(-90.0f);
    rig.pollAt(0);
    rig.speak(-90.0f);
    rig.pollAt(5000);
    EXPECT_FALSE(rig.meter.silent());

    rig.live = true;
    rig.speak(-90.0f);
    rig.pollAt(6000);
    rig.speak(-90.0f);
    rig.pollAt(6999);
    EXPECT_FALSE(rig.meter.silent());
    rig.speak(-90.0f);
    rig.pollAt(7000);
    EXPECT_TRUE(rig.meter.silent());
    EXPECT_EQ(silent.count(), 1);

    // The teacher speaks: the hint goes at once.
    rig.speak(-25.0f);
    rig.pollAt(7050);
    EXPECT_FALSE(rig.meter.silent());
    EXPECT_EQ(silent.count(), 2);
}

// The poll at 1000 brings no new window yet still turns silent after the 1000 ms delay. Closing
// clears silence, and reopening starts the wait over, so 1500 is not silent. A shorter delay set
// afterwards applies on the next poll at 1700.
TEST(MicrophoneMeter, AnotherMicrophoneStartsTheWaitAgain) {
    MeterRig rig;
    rig.meter.setMicrophoneOpen(true);
    rig.speak(-90.0f);
    rig.pollAt(0);
    rig.pollAt(1000);  // no new window: an unplugged microphone delivers nothing
    EXPECT_TRUE(rig.meter.silent());
    rig.meter.setMicrophoneOpen(false);
    EXPECT_FALSE(rig.meter.silent());
    rig.meter.setMicrophoneOpen(true);
    rig.speak(-90.0f);
    rig.pollAt(1500);
    EXPECT_FALSE(rig.meter.silent());
    rig.meter.setSilenceDelayMs(200);
    rig.pollAt(1700);
    EXPECT_TRUE(rig.meter.silent());
}

// With every read failing, five seconds pass without silence and the level stays at the floor, so
// a failed read neither counts as quiet nor updates the level.
TEST(MicrophoneMeter, AnUnreadableLevelChangesNothing) {
    MeterRig rig;
    rig.meter.setMicrophoneOpen(true);
    rig.readable = false;
    rig.speak(-90.0f);
    rig.pollAt(0);
    rig.pollAt(5000);
    EXPECT_FALSE(rig.meter.silent());
    EXPECT_DOUBLE_EQ(rig.meter.rmsDbfs(), avengine::kAudioLevelFloorDbfs);
}

}  // namespace
