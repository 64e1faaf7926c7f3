#pragma once

#include <atomic>
#include <memory>

#include "AudioLevelMeter.h"
#include "DeviceNode.h"
#include "ToneGenerator.h"

namespace avengine {

/// A microphone of the audio backend. Opening starts the backend's record stream; its samples
/// go to the level meter and then to the sink given (the published stream's sound), on the
/// backend's capture thread. Unplugged while open, it stops the stream: nothing more is
/// delivered (the published sound becomes silence) and the level falls to the floor.
class MicrophoneDevice final : public DeviceBase<AVMicDevice> {
public:
    MicrophoneDevice(devices::Backend& backend, devices::DeviceEntry entry,
                     devices::SampleSink samples);
    ~MicrophoneDevice() override;

    /// The latest window's level while open (micOpen true), else the floor; never waits.
    AVAudioLevel level() const;

    int open() override;
    void close() override;
    void unplugged() override;

private:
    devices::Backend& m_backend;
    const devices::DeviceEntry m_entry;
    const devices::SampleSink m_samples;
    AudioLevelMeter m_meter;
    std::unique_ptr<devices::Stream> m_stream;
};

/// A speaker of the audio backend. Opening starts the backend's playback stream, which plays
/// silence and the test tone, if one is asked for. Unplugged while open, it stops the stream.
class SpeakerDevice final : public DeviceBase<AVPlayerDevice> {
public:
    SpeakerDevice(devices::Backend& backend, devices::DeviceEntry entry);
    ~SpeakerDevice() override;

    /// Starts a tone (any thread); false when the speaker is not playing (closed, or
    /// unplugged while open).
    bool playTone(int frequencyHz, int durationMs);

    int open() override;
    void close() override;
    void unplugged() override;

private:
    devices::Backend& m_backend;
    const devices::DeviceEntry m_entry;
    ToneGenerator m_tone;
    /// True while the playback stream runs; read by playTone on any thread.
    std::atomic<bool> m_playing{false};
    std::unique_ptr<devices::Stream> m_stream;
};

}  // namespace avengine
