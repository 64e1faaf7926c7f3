/*
 * Turns 16-bit samples into a peak and an RMS level in dBFS for each window. add accumulates
 * magnitudes and squares until 2400 samples fill a window. publish then packs both levels, in
 * hundredths of a dB, together with the window count into m_latest, which latest unpacks.
 */
#include "AudioLevelMeter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace avengine {

namespace {

constexpr double kFullScale = 32768.0;
// The floor's magnitude in hundredths, which is the largest value either level field may hold.
constexpr uint64_t kFloorHundredths = static_cast<uint64_t>(-kAudioLevelFloorDbfs * 100);

/// A fraction of full scale in dBFS, limited to the floor.
float toDbfs(double fraction) {
    if (fraction <= 0.0) {
        return kAudioLevelFloorDbfs;
    }
    // For example, a fraction of 0.5 gives 20 × log10(0.5) ≈ -6.02 dBFS, which is stored later as
    // 602.
    return std::max(kAudioLevelFloorDbfs, static_cast<float>(20.0 * std::log10(fraction)));
}

uint64_t toHundredths(float dbfs) {
    return std::min<uint64_t>(kFloorHundredths, static_cast<uint64_t>(std::lround(-dbfs * 100)));
}

float fromHundredths(uint64_t hundredths) {
    return -static_cast<float>(hundredths) / 100.0f;
}

}  // namespace

void AudioLevelMeter::add(const int16_t* samples, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        // Widened to int first, so -32768 gives 32768 and a full-scale peak reads 0 dBFS.
        const int magnitude = std::abs(static_cast<int>(samples[i]));
        m_peak = std::max(m_peak, magnitude);
        m_sumOfSquares += static_cast<uint64_t>(magnitude) * static_cast<uint64_t>(magnitude);
        // A window may end in the middle of a fragment; the remaining samples start the next
        // window.
        if (++m_filled == kWindowSamples) {
            const double rms = std::sqrt(static_cast<double>(m_sumOfSquares) / kWindowSamples);
            publish(toDbfs(m_peak / kFullScale), toDbfs(rms / kFullScale), ++m_windows);
            m_filled = 0;
            m_peak = 0;
            m_sumOfSquares = 0;
        }
    }
}

AVAudioLevel AudioLevelMeter::latest() const {
    const uint64_t word = m_latest.load(std::memory_order_acquire);
    AVAudioLevel level;
    level.windows = word & 0xffffffffu;
    level.peakDbfs = fromHundredths((word >> 32) & 0xffff);
    level.rmsDbfs = fromHundredths(word >> 48);
    return level;
}

void AudioLevelMeter::restart() {
    m_filled = 0;
    m_peak = 0;
    m_sumOfSquares = 0;
    m_windows = 0;
    publish(kAudioLevelFloorDbfs, kAudioLevelFloorDbfs, 0);
}

void AudioLevelMeter::fallSilent() {
    publish(kAudioLevelFloorDbfs, kAudioLevelFloorDbfs, m_windows);
}

void AudioLevelMeter::publish(float peakDbfs, float rmsDbfs, uint32_t windows) {
    // Each level is at most the floor's hundredths, so it fits its 16 bits without touching its
    // neighbour.
    m_latest.store(windows | toHundredths(peakDbfs) << 32 | toHundredths(rmsDbfs) << 48,
                   std::memory_order_release);
}

}  // namespace avengine
