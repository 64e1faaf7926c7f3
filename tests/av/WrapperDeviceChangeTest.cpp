#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "AvWrapperSupport.h"

using avtest::Member;

// The library's plug events, levels, tone and uplink test as the wrapper hands them on. They run
// against the real library and the run's private PulseAudio (scripts/with-pulseaudio).
namespace {

bool listed(const std::vector<DeviceEntry>& list, const std::string& id) {
    return std::any_of(list.begin(), list.end(),
                       [&](const DeviceEntry& entry) { return entry.id == id; });
}

int pactl(const std::string& arguments) {
    return std::system(("pactl " + arguments + " >/dev/null 2>&1").c_str());
}

/// Loads a module and answers its index (empty when pactl failed), so that exactly that module
/// can be unloaded: unloading by name would take the run's own null sink and source too.
std::string loadModule(const std::string& arguments) {
    FILE* output = popen(("pactl load-module " + arguments + " 2>/dev/null").c_str(), "r");
    if (output == nullptr) {
        return {};
    }
    char line[64] = {};
    const bool read = std::fgets(line, sizeof line, output) != nullptr;
    pclose(output);
    std::string index = read ? line : "";
    index.erase(index.find_last_not_of(" \n") + 1);
    return index;
}

TEST(WrapperDevices, ASinkPluggedInAndOutIsReportedAndListed) {
    Member alice("alice", avtest::freshRoomCode());
    ASSERT_TRUE(alice.startAndEnter());
    QSignalSpy changes(alice.session.get(), &CUserInfo::devices_changed_back);

    const std::string module = loadModule("module-null-sink sink_name=plugged_sink");
    ASSERT_FALSE(module.empty());
    ASSERT_TRUE(Member::waitForCount(changes, 1));
    ASSERT_EQ(alice.wrapper().relistDevices(), 0);
    std::vector<DeviceEntry> players;
    ASSERT_EQ(alice.wrapper().listPlayers(players), 0);
    EXPECT_TRUE(listed(players, "pulse:sink:plugged_sink"));
    // Listed again, the new sink can be chosen.
    EXPECT_EQ(alice.wrapper().selectPlayer("pulse:sink:plugged_sink"), 0);
    EXPECT_LE(std::count_if(players.begin(), players.end(),
                            [](const DeviceEntry& entry) { return entry.isDefault; }),
              1);

    const int before = changes.count();
    ASSERT_EQ(pactl("unload-module " + module), 0);
    ASSERT_TRUE(Member::waitForCount(changes, before + 1));
    players.clear();
    alice.wrapper().relistDevices();
    alice.wrapper().listPlayers(players);
    EXPECT_FALSE(listed(players, "pulse:sink:plugged_sink"));
    // The sink in use is gone but still current, so that it can be closed.
    EXPECT_EQ(alice.wrapper().currentPlayerId(), "pulse:sink:plugged_sink");
    ASSERT_TRUE(alice.exitAndSettle());
}

TEST(WrapperDevices, TheOpenMicrophoneHasALevelAndTheSpeakerPlaysATone) {
    Member alice("alice", avtest::freshRoomCode());
    ASSERT_TRUE(alice.startAndEnter());
    avengine::AVAudioLevel level;
    ASSERT_TRUE(alice.wrapper().micLevel(level));
    EXPECT_FALSE(level.micOpen);
    EXPECT_EQ(alice.wrapper().playTestTone(880, 200), avengine::kErrNotStarted);

    ASSERT_EQ(alice.wrapper().selectMic("pulse:source:test_source"), 0);
    ASSERT_EQ(alice.wrapper().openMic(), 0);
    ASSERT_TRUE(Member::waitForCount(alice.micSpy, 1));
    // The null source delivers digital silence: windows are counted at the floor.
    QTRY_VERIFY_WITH_TIMEOUT(alice.wrapper().micLevel(level) && level.windows > 2, 5000);
    EXPECT_TRUE(level.micOpen);
    EXPECT_FLOAT_EQ(level.rmsDbfs, avengine::kAudioLevelFloorDbfs);

    ASSERT_EQ(alice.wrapper().openPlayer(), 0);
    ASSERT_TRUE(alice.settle());
    EXPECT_EQ(alice.wrapper().playTestTone(880, 200), 0);
    EXPECT_EQ(alice.wrapper().playTestTone(5, 200), avengine::kErrInvalidArgument);
    ASSERT_TRUE(alice.exitAndSettle());
}

TEST(WrapperDevices, TheUplinkTestAnswersOnceOnTheGuiThread) {
    Member alice("alice", avtest::freshRoomCode());
    ASSERT_TRUE(alice.startAndEnter());
    qRegisterMetaType<avengine::AVContext::UplinkTestResult>();
    QSignalSpy tested(alice.session.get(), &CUserInfo::uplink_tested_back);
    EXPECT_EQ(alice.wrapper().currentRole(), "SD");
    ASSERT_EQ(alice.wrapper().testUplink(600), 0);
    EXPECT_EQ(alice.wrapper().testUplink(600), avengine::kErrBusy);
    ASSERT_TRUE(tested.wait(15000));
    const auto result = tested.at(0).at(0).value<avengine::AVContext::UplinkTestResult>();
    // Without a media server in this run the test cannot reach one; with one it measures.
    if (result.result == 0) {
        EXPECT_GT(result.neededKbps, 0);
    } else {
        EXPECT_EQ(result.measuredKbps, 0);
    }
    QTest::qWait(200);
    EXPECT_EQ(tested.count(), 1);
    ASSERT_TRUE(alice.exitAndSettle());
}

}  // namespace
