#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace avengine {

/// A sine tone of a given frequency and length at kLevelDbfs (peak), 48 kHz, with raised-cosine
/// fades of 5 ms at both ends so that it starts and stops without a click. It is added into the
/// fragments a speaker plays.
///
/// start() and stop() may be called from any thread; mixInto() runs on the playback thread.
/// They share a mutex held only for the arithmetic of one fragment.
class ToneGenerator {
public:
    static constexpr int kSampleRate = 48000;
    static constexpr double kLevelDbfs = -12.0;
    static constexpr size_t kFadeSamples = kSampleRate / 200;

    /// Starts a tone, replacing one still playing (which stops where it is).
    void start(int frequencyHz, int durationMs);
    /// Drops the tone, if any.
    void stop();
    /// Adds the tone's next count samples into the fragment, saturating at full scale.
    void mixInto(int16_t* samples, size_t count);

private:
    std::mutex m_mutex;
    double m_radiansPerSample = 0.0;
    size_t m_position = 0;
    size_t m_length = 0;
};

}  // namespace avengine
