// The WASAPI backend under Wine, whose PulseAudio driver shows the private server's null sink
// and null source (the test runs with the runner's PULSEAUDIO): the endpoints listed through
// the library's public API, a microphone that records, a speaker that plays the test tone.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "AvEngineTestSupport.h"

using namespace avengine;

namespace avtest {
namespace {

struct ListedDevice {
    std::string id;
    AVDevice::Info info;
};

std::vector<ListedDevice> listDevices(AVDeviceMgr* manager, const std::string& type) {
    AVDevice** devices = nullptr;
    const int count = manager->getDeviceByType(type, &devices);
    std::vector<ListedDevice> listed;
    for (int i = 0; i < count; ++i) {
        listed.push_back({devices[i]->getId(), devices[i]->getInfo()});
    }
    manager->freeDeviceArray(devices);
    return listed;
}

/// The id of the listed device whose name is `name`; empty when none is.
std::string idNamed(const std::vector<ListedDevice>& devices, const std::string& name) {
    for (const ListedDevice& device : devices) {
        if (device.info.name == name) {
            return device.id;
        }
    }
    return {};
}

class AudioEndpointTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("PULSE_SERVER")) {
            GTEST_SKIP() << "no PulseAudio server for Wine's driver: run under the Wine runner "
                            "with PULSEAUDIO";
        }
        ASSERT_NE(session.context, nullptr);
        audio = session.context->getAudioDeviceMgr();
        ASSERT_NE(audio, nullptr);
        audio->setDeviceOperationCallback(recordOperation, &session.recorder);
    }

    Library library;
    Session session{library, "teacher"};
    AVAudioDeviceMgr* audio = nullptr;
};

/// A kind of endpoint and the name the private server's device gives it.
struct Endpoint {
    const char* type;
    const char* name;
};

class ListedEndpointTest : public AudioEndpointTest,
                           public ::testing::WithParamInterface<Endpoint> {};

TEST_P(ListedEndpointTest, NamesTheServersNullDevice) {
    const std::vector<ListedDevice> devices = listDevices(audio, GetParam().type);
    ASSERT_FALSE(devices.empty()) << "WASAPI lists no " << GetParam().type;
    bool named = false;
    int defaults = 0;
    for (const ListedDevice& device : devices) {
        EXPECT_EQ(device.info.backend, "wasapi") << device.id;
        named = named || device.info.name.find(GetParam().name) != std::string::npos;
        defaults += device.info.isDefault ? 1 : 0;
    }
    EXPECT_TRUE(named) << "no " << GetParam().type << " named \"" << GetParam().name
                       << "\"; the first is \"" << devices.front().info.name << "\"";
    EXPECT_EQ(defaults, 1);
    EXPECT_TRUE(devices.front().info.isDefault) << "the default endpoint is not listed first";
}

void PrintTo(const Endpoint& endpoint, std::ostream* out) {
    *out << endpoint.type;
}

INSTANTIATE_TEST_SUITE_P(Endpoints, ListedEndpointTest,
                         ::testing::Values(Endpoint{kDeviceTypePlayer, "Null Output"},
                                           Endpoint{kDeviceTypeMic, "Null Input"}),
                         [](const ::testing::TestParamInfo<Endpoint>& info) {
                             return std::string(info.param.type == std::string(kDeviceTypeMic)
                                                    ? "Microphones"
                                                    : "Speakers");
                         });

TEST_F(AudioEndpointTest, MicrophoneRecordsTheNullSourcesSilence) {
    const std::vector<ListedDevice> microphones = listDevices(audio, kDeviceTypeMic);
    ASSERT_FALSE(microphones.empty());
    const std::string id = microphones.front().id;
    ASSERT_EQ(audio->selectInputDevice(id, true), 0);
    ASSERT_TRUE(session.recorder.waitForEvent("open " + id + " 0"));
    // Twenty 50 ms windows of recorded sound; the wait only keeps a silent stream from hanging.
    AVAudioLevel level;
    for (int polls = 0; polls < 200 && level.windows < 20; ++polls) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(audio->getMicLevel(level), 0);
    }
    EXPECT_TRUE(level.micOpen);
    EXPECT_GE(level.windows, 20u) << "the microphone delivered no sound";
    EXPECT_FLOAT_EQ(level.peakDbfs, kAudioLevelFloorDbfs);
    ASSERT_EQ(audio->selectInputDevice(id, false), 0);
    EXPECT_TRUE(session.recorder.waitForEvent("close " + id + " 0"));
}

TEST_F(AudioEndpointTest, SpeakerPlaysTheTestTone) {
    const std::vector<ListedDevice> speakers = listDevices(audio, kDeviceTypePlayer);
    ASSERT_FALSE(speakers.empty());
    const std::string id = speakers.front().id;
    EXPECT_EQ(audio->playTestTone(440, 200), kErrNotStarted);
    ASSERT_EQ(audio->selectOutputDevice(id, true), 0);
    ASSERT_TRUE(session.recorder.waitForEvent("open " + id + " 0"));
    EXPECT_EQ(audio->playTestTone(440, 200), 0);
    ASSERT_EQ(audio->selectOutputDevice(id, false), 0);
    EXPECT_TRUE(session.recorder.waitForEvent("close " + id + " 0"));
}

TEST_F(AudioEndpointTest, TestTonePlayedIntoTheNullSinkIsRecordedFromItsMonitor) {
    // The whole way through both conversions: the tone (-12 dBFS peak) goes out through the
    // render endpoint in its mix format and comes back through the sink's monitor, averaged
    // to mono, at the level it was played.
    const std::string speaker = idNamed(listDevices(audio, kDeviceTypePlayer), "Null Output");
    const std::string monitor =
        idNamed(listDevices(audio, kDeviceTypeMic), "Monitor of Null Output");
    ASSERT_FALSE(speaker.empty());
    if (monitor.empty()) {
        GTEST_SKIP() << "Wine's PulseAudio driver lists no monitor of the null sink";
    }
    ASSERT_EQ(audio->selectOutputDevice(speaker, true), 0);
    ASSERT_TRUE(session.recorder.waitForEvent("open " + speaker + " 0"));
    ASSERT_EQ(audio->selectInputDevice(monitor, true), 0);
    ASSERT_TRUE(session.recorder.waitForEvent("open " + monitor + " 0"));
    ASSERT_EQ(audio->playTestTone(1000, 1500), 0);
    // The loudest window heard while the tone plays (polled faster than windows come).
    float loudest = kAudioLevelFloorDbfs;
    AVAudioLevel level;
    for (int polls = 0; polls < 150; ++polls) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(audio->getMicLevel(level), 0);
        loudest = std::max(loudest, level.peakDbfs);
    }
    EXPECT_NEAR(loudest, -12.0f, 1.0f);
    ASSERT_EQ(audio->selectInputDevice(monitor, false), 0);
    ASSERT_EQ(audio->selectOutputDevice(speaker, false), 0);
}

}  // namespace
}  // namespace avtest
