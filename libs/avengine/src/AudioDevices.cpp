/*
 * Wraps the audio backend's microphone and speaker entries as devices. Opening starts a backend
 * stream whose callback runs on the backend's thread: the microphone's callback feeds the level
 * meter and then the optional sample sink, and the speaker's mixes the tone generator into each
 * buffer it fills. Closing and unplugging both drop the stream. Close also clears the open flag,
 * while unplugging keeps it, so an unplugged microphone still reads as open at the floor and an
 * unplugged speaker refuses tones.
 */
#include "AudioDevices.h"

#include "avengine/AVError.h"

namespace avengine {

MicrophoneDevice::MicrophoneDevice(devices::Backend& backend, devices::DeviceEntry entry,
                                   devices::SampleSink samples)
    : DeviceBase(entry.id, kDeviceTypeMic, {entry.name, backend.name()}, true),
      m_backend(backend),
      m_entry(std::move(entry)),
      m_samples(std::move(samples)) {}

MicrophoneDevice::~MicrophoneDevice() {
    close();
}

// Unplugged while open, m_open stays true, so this returns the floor published by fallSilent with
// micOpen set.
AVAudioLevel MicrophoneDevice::level() const {
    if (!m_open) {
        return AVAudioLevel{};
    }
    AVAudioLevel level = m_meter.latest();
    level.micOpen = true;
    return level;
}

int MicrophoneDevice::open() {
    // An existing stream means the device is already open; the meter is not restarted.
    if (m_stream) {
        return kOk;
    }
    // Before the capture thread starts, which alone feeds the meter from then on.
    m_meter.restart();
    const int result = m_backend.openMicrophone(
        m_entry,
        [this](const int16_t* samples, size_t count) {
            m_meter.add(samples, count);
            if (m_samples) {
                m_samples(samples, count);
            }
        },
        m_stream);
    m_open = result == kOk;
    return result;
}

void MicrophoneDevice::close() {
    m_open = false;
    m_stream.reset();
}

void MicrophoneDevice::unplugged() {
    if (!m_stream) {
        return;
    }
    m_stream.reset();
    // Called after the reset, since fallSilent must not run alongside the capture callback's
    // add().
    m_meter.fallSilent();
}

SpeakerDevice::SpeakerDevice(devices::Backend& backend, devices::DeviceEntry entry)
    : DeviceBase(entry.id, kDeviceTypePlayer, {entry.name, backend.name()}, false),
      m_backend(backend),
      m_entry(std::move(entry)) {}

SpeakerDevice::~SpeakerDevice() {
    close();
}

bool SpeakerDevice::playTone(int frequencyHz, int durationMs) {
    if (!m_playing) {
        return false;
    }
    m_tone.start(frequencyHz, durationMs);
    return true;
}

int SpeakerDevice::open() {
    if (m_stream) {
        return kOk;
    }
    // A tone asked for while the speaker was closing is not played when it opens again.
    m_tone.stop();
    const int result = m_backend.openSpeaker(
        m_entry, [this](int16_t* samples, size_t count) { m_tone.mixInto(samples, count); },
        m_stream);
    m_open = result == kOk;
    // unplugged clears m_playing but not m_open, so an unplugged speaker still counts as open yet
    // refuses tones.
    m_playing = result == kOk;
    return result;
}

void SpeakerDevice::close() {
    m_playing = false;
    m_open = false;
    m_stream.reset();
}

void SpeakerDevice::unplugged() {
    m_playing = false;
    m_stream.reset();
}

}  // namespace avengine
