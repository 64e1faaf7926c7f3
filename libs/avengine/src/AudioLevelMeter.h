#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "avengine/AVDeviceMgr.h"

namespace avengine {

/// Measures a microphone's samples (48 kHz mono S16) in windows of exactly 50 ms, however the
/// capture cuts them into fragments: the highest sample and the root mean square of each
/// window, in dB relative to full scale (32768), digital silence at kAudioLevelFloorDbfs.
///
/// add() runs on the capture thread only; latest() on any thread and never waits: the latest
/// window is published as one atomic word (both figures in hundredths of a dB and the window
/// count), so a reader never sees half of one window and half of the next. restart() and
/// fallSilent() must not run concurrently with add() (before the capture starts, after it was
/// joined).
class AudioLevelMeter {
public:
    static constexpr size_t kWindowSamples = 2400;

    /// Adds captured samples; publishes each window completed.
    void add(const int16_t* samples, size_t count);
    /// The latest window's level; micOpen is left false (the meter does not know).
    AVAudioLevel latest() const;
    /// Forgets everything: no window measured, the level at the floor.
    void restart();
    /// The level drops to the floor (no sound any more); the window count stays.
    void fallSilent();

private:
    void publish(float peakDbfs, float rmsDbfs, uint32_t windows);

    // Accumulation of the current window (capture thread).
    size_t m_filled = 0;
    int m_peak = 0;
    uint64_t m_sumOfSquares = 0;
    uint32_t m_windows = 0;

    /// Bits 0-31: windows; 32-47: peak, 48-63: RMS, each in hundredths of a dB below full
    /// scale (0 to 10000).
    std::atomic<uint64_t> m_latest{0};
};

}  // namespace avengine
