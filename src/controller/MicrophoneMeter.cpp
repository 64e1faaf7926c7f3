/*
 * Polls the level reader every 50 ms while a microphone is open and publishes its peak and RMS as
 * properties. The RMS is fed to a SilenceDetector only while the broadcast is live. Each path that
 * can change the silence first snapshots silent() and then calls setSilent, so silentChanged fires
 * only on a real flip. The reader's windows counter tells a fresh measurement from a repeated one.
 */
#include "controller/MicrophoneMeter.h"

#include <chrono>

namespace {

qint64 steadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

MicrophoneMeter::MicrophoneMeter(LevelReader reader, LiveQuery isLive, int silenceDelayMs,
                                 QObject* parent)
    : MicrophoneMeter(std::move(reader), std::move(isLive), &steadyMilliseconds, silenceDelayMs,
                      parent) {}

MicrophoneMeter::MicrophoneMeter(LevelReader reader, LiveQuery isLive, Clock clock,
                                 int silenceDelayMs, QObject* parent)
    : QObject(parent),
      m_reader(std::move(reader)),
      m_isLive(std::move(isLive)),
      m_clock(std::move(clock)),
      m_silence(silenceDelayMs) {
    m_timer.setInterval(kPollIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &MicrophoneMeter::poll);
}

void MicrophoneMeter::setSilenceDelayMs(int delayMs) {
    if (delayMs == silenceDelayMs()) {
        return;
    }
    m_silence.setDelayMs(delayMs);
    emit silenceDelayChanged();
}

void MicrophoneMeter::setMicrophoneOpen(bool open) {
    const bool wasSilent = silent();
    // Closed, or opened anew (perhaps another microphone): the quiet so far says nothing.
    m_silence.reset();
    // Zero makes the first reading after an opening count as fresh, unless the reader's counter is
    // itself still zero.
    m_lastWindows = 0;
    if (open) {
        m_timer.start();
    } else {
        m_timer.stop();
        // A closed microphone shows the floor level rather than its last reading.
        setLevel(avengine::kAudioLevelFloorDbfs, avengine::kAudioLevelFloorDbfs);
    }
    setSilent(wasSilent);
    if (open != m_active) {
        m_active = open;
        emit activeChanged();
    }
}

void MicrophoneMeter::poll() {
    avengine::AVAudioLevel level;
    // A missing reader or an unreadable level leaves the figures and the silence state untouched
    // until the next tick.
    if (!m_reader || !m_reader(level)) {
        return;
    }
    setLevel(level.peakDbfs, level.rmsDbfs);
    const bool wasSilent = silent();
    if (m_isLive && m_isLive()) {
        const bool fresh = level.windows != m_lastWindows;
        m_silence.update(m_clock(), level.rmsDbfs, fresh);
    } else {
        // Outside a live broadcast the silence wait restarts on every tick, so the delay counts
        // from going live.
        m_silence.reset();
    }
    // Stored on every successful read, live or not, so the next tick compares against this one.
    m_lastWindows = level.windows;
    setSilent(wasSilent);
}

void MicrophoneMeter::setLevel(double peakDbfs, double rmsDbfs) {
    if (peakDbfs == m_peakDbfs && rmsDbfs == m_rmsDbfs) {
        return;
    }
    m_peakDbfs = peakDbfs;
    m_rmsDbfs = rmsDbfs;
    emit levelChanged();
}

void MicrophoneMeter::setSilent(bool wasSilent) {
    if (silent() != wasSilent) {
        emit silentChanged();
    }
}
