/*
 * Synthesizes the tone into playback fragments sample by sample. start() sets the phase step and
 * the length in samples, mixInto() adds the faded sine and advances the position, and stop() ends
 * the tone by zeroing the length.
 */
#include "ToneGenerator.h"

#include <algorithm>
#include <cmath>

namespace avengine {

namespace {
const double kPi = std::acos(-1.0);
// At -12 dBFS the factor is 10^(-0.6), about 0.251, giving a peak of about 8230.
const double kAmplitude = 32767.0 * std::pow(10.0, ToneGenerator::kLevelDbfs / 20.0);
}  // namespace

void ToneGenerator::start(int frequencyHz, int durationMs) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_radiansPerSample = 2.0 * kPi * frequencyHz / kSampleRate;
    m_position = 0;
    // Example: 1000 Hz for 200 ms gives about 0.131 radians per sample over 9600 samples.
    m_length = static_cast<size_t>(durationMs) * kSampleRate / 1000;
}

void ToneGenerator::stop() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_length = 0;
}

void ToneGenerator::mixInto(int16_t* samples, size_t count) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A tone shorter than two fades rises and falls over halves of its length.
    const size_t fade = std::min(kFadeSamples, m_length / 2);
    for (size_t i = 0; i < count && m_position < m_length; ++i, ++m_position) {
        // The distance to the nearer end of the tone, so both fades use one formula.
        const size_t edge = std::min(m_position, m_length - 1 - m_position);
        const double gain = edge < fade ? 0.5 - 0.5 * std::cos(kPi * edge / fade) : 1.0;
        const double tone = kAmplitude * gain * std::sin(m_radiansPerSample * m_position);
        // Summed in long and clamped to the int16 range, so loud input saturates instead of
        // wrapping.
        const long mixed = samples[i] + std::lround(tone);
        samples[i] = static_cast<int16_t>(std::clamp(mixed, -32768L, 32767L));
    }
}

}  // namespace avengine
