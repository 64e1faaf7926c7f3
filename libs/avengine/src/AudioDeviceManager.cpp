/*
 * Keeps the open microphone and speaker in two atomic pointers that selected() sets on open and
 * clears on close, so level reads and test tones reach whichever device is open now.
 */
#include "AudioDeviceManager.h"

#include "avengine/AVError.h"

namespace avengine {

int AudioDeviceManager::getMicLevel(AVAudioLevel& level) {
    // Read the pointer once so the check and the call use the same device.
    MicrophoneDevice* microphone = m_microphone;
    level = microphone ? microphone->level() : AVAudioLevel{};
    return kOk;
}

int AudioDeviceManager::playTestTone(int frequencyHz, int durationMs) {
    if (frequencyHz < 20 || frequencyHz > 20000 || durationMs < 1 || durationMs > 10000) {
        return kErrInvalidArgument;
    }
    SpeakerDevice* speaker = m_speaker;
    return speaker && speaker->playTone(frequencyHz, durationMs) ? kOk : kErrNotStarted;
}

void AudioDeviceManager::selected(DeviceNode& node, bool on) {
    if (auto* microphone = dynamic_cast<MicrophoneDevice*>(&node)) {
        if (on) {
            m_microphone = microphone;
        } else {
            // Clears only while the pointer still names this device, so closing an older
            // microphone after a newer one opened keeps the newer one.
            m_microphone.compare_exchange_strong(microphone, nullptr);
        }
    } else if (auto* speaker = dynamic_cast<SpeakerDevice*>(&node)) {
        if (on) {
            m_speaker = speaker;
        } else {
            m_speaker.compare_exchange_strong(speaker, nullptr);
        }
    }
}

}  // namespace avengine
