#pragma once

#include <atomic>

#include "AudioDevices.h"
#include "DeviceManager.h"

namespace avengine {

/// The audio device manager: the generic manager plus the level of the open microphone and
/// the test tone of the open speaker. The microphone and speaker opened last are the ones
/// meant; both are found through atomic pointers, so neither call waits for the manager's
/// lock (which a rescan holds during a server round trip). The devices live as long as the
/// manager, so the pointers never dangle; a closed device reads as none.
class AudioDeviceManager final : public DeviceManager<AVAudioDeviceMgr> {
public:
    using DeviceManager::DeviceManager;

    int getMicLevel(AVAudioLevel& level) override;
    int playTestTone(int frequencyHz, int durationMs) override;

protected:
    void selected(DeviceNode& node, bool on) override;

private:
    std::atomic<MicrophoneDevice*> m_microphone{nullptr};
    std::atomic<SpeakerDevice*> m_speaker{nullptr};
};

}  // namespace avengine
