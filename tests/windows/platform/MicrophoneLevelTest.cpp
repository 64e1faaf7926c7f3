// The microphone's level controls through Core Audio, under Wine against a private PulseAudio
// server whose null source is the default capture device (see CMakeLists.txt).
// clang-format off
#include <gtest/gtest.h>
#include <windows.h>
#include <mmdeviceapi.h>
#include <endpointvolume.h>
// clang-format on

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "platform/MicrophoneLevel.h"

namespace {

// The default capture endpoint's volume control through Core Audio itself, as a separate
// endpoint object; calls `use` with it, or answers E_FAIL when the endpoint or its volume is
// missing. The calling thread has COM initialised.
template <typename Use>
HRESULT withDefaultCaptureVolume(Use use) {
    HRESULT result = E_FAIL;
    IMMDeviceEnumerator* enumerator = nullptr;
    IMMDevice* device = nullptr;
    IAudioEndpointVolume* volume = nullptr;
    if (SUCCEEDED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                   __uuidof(IMMDeviceEnumerator),
                                   reinterpret_cast<void**>(&enumerator))) &&
        SUCCEEDED(enumerator->GetDefaultAudioEndpoint(eCapture, eConsole, &device)) &&
        SUCCEEDED(device->Activate(__uuidof(IAudioEndpointVolume), CLSCTX_ALL, nullptr,
                                   reinterpret_cast<void**>(&volume)))) {
        result = use(volume);
    }
    if (volume != nullptr) {
        volume->Release();
    }
    if (device != nullptr) {
        device->Release();
    }
    if (enumerator != nullptr) {
        enumerator->Release();
    }
    return result;
}

// COM for the test's own thread, for the duration of a test.
class ComOnThisThread {
public:
    ComOnThisThread() : m_initialised(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
    ~ComOnThisThread() {
        if (m_initialised) {
            CoUninitialize();
        }
    }

private:
    bool m_initialised;
};

std::string hex(HRESULT result) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08lX", static_cast<unsigned long>(result));
    return text;
}

class MicrophoneLevelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr)
            << "run through ctest: the test needs its private PulseAudio server";
    }
};

TEST_F(MicrophoneLevelTest, TheDefaultCaptureDeviceHasAVolumeAndNoBoost) {
    auto level = platform::MicrophoneLevel::forDevice("");
    ASSERT_NE(level, nullptr);
    if (!level->hasVolume()) {
        GTEST_SKIP() << "Wine gives the default capture endpoint no IAudioEndpointVolume";
    }
    EXPECT_FALSE(level->hasBoost()) << "a null source has no boost stage";
    EXPECT_FALSE(level->setBoostDecibels(6.0f));
}

TEST_F(MicrophoneLevelTest, TheVolumeSetStaysSet) {
    const ComOnThisThread com;
    auto level = platform::MicrophoneLevel::forDevice("");
    if (!level->hasVolume()) {
        GTEST_SKIP() << "Wine gives the default capture endpoint no IAudioEndpointVolume";
    }
    // Whether Wine's endpoint volume takes a level at all, asked of it directly.
    const HRESULT direct = withDefaultCaptureVolume([](IAudioEndpointVolume* volume) {
        return volume->SetMasterVolumeLevelScalar(1.0f, nullptr);
    });
    if (direct == E_NOTIMPL) {
        GTEST_SKIP() << "Wine's IAudioEndpointVolume::SetMasterVolumeLevelScalar is not "
                        "implemented (E_NOTIMPL), so no level can be set or read back";
    }
    ASSERT_TRUE(SUCCEEDED(direct)) << hex(direct);
    for (const float wanted : {0.25f, 0.8f}) {
        ASSERT_TRUE(level->setVolumeScalar(wanted));
        float read = -1.0f;
        const HRESULT got = withDefaultCaptureVolume([&read](IAudioEndpointVolume* volume) {
            return volume->GetMasterVolumeLevelScalar(&read);
        });
        ASSERT_TRUE(SUCCEEDED(got)) << hex(got);
        EXPECT_NEAR(read, wanted, 0.01f);
    }
}

TEST_F(MicrophoneLevelTest, AnUnknownIdMeansTheDefaultDevice) {
    auto level = platform::MicrophoneLevel::forDevice("{0.0.1.00000000}.{no-such-device}");
    auto fallback = platform::MicrophoneLevel::forDevice("");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->hasVolume(), fallback->hasVolume());
}

// The live polling makes, uses and drops its object on a thread of its own, which has not
// initialised COM: the object does so itself.
TEST_F(MicrophoneLevelTest, WorksOnAThreadThatNeverInitialisedCom) {
    bool hasVolume = false;
    bool hasBoost = true;
    std::thread polling([&] {
        auto level = platform::MicrophoneLevel::forDevice("");
        hasVolume = level->hasVolume();
        hasBoost = level->hasBoost();
    });
    polling.join();
    EXPECT_TRUE(hasVolume) << "Core Audio was used before COM was initialised on the thread";
    EXPECT_FALSE(hasBoost);
}

}  // namespace
