#pragma once

#include <avengine/AVDeviceMgr.h>
#include <QObject>
#include <QTimer>
#include <QtGlobal>
#include <functional>

#include "controller/SilenceDetector.h"

/// The open microphone's level for the screens (QML context property "mic_meter"): peak and
/// root mean square in dBFS of its latest 50 ms, read about 20 times a second only while a
/// microphone is open, and `silent` once the microphone has delivered only silence for
/// `silenceDelayMs` while live (muted, switched off, or the wrong one chosen).
///
/// The screens smooth the figures themselves; this object only reads them.
/// Threads: GUI thread only. The level reader must never block (SdkWrapper::micLevel); the
/// clock gives monotonic milliseconds and is injectable for tests.
class MicrophoneMeter : public QObject {
    Q_OBJECT
    /// A microphone is open and its level is being read.
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
    Q_PROPERTY(double peakDbfs READ peakDbfs NOTIFY levelChanged)
    Q_PROPERTY(double rmsDbfs READ rmsDbfs NOTIFY levelChanged)
    Q_PROPERTY(bool silent READ silent NOTIFY silentChanged)
    Q_PROPERTY(
        int silenceDelayMs READ silenceDelayMs WRITE setSilenceDelayMs NOTIFY silenceDelayChanged)
public:
    /// Fills the level; false when it cannot be read (outside a room).
    using LevelReader = std::function<bool(avengine::AVAudioLevel&)>;
    /// Whether the broadcast is live; silence is pointed out only then.
    using LiveQuery = std::function<bool()>;
    using Clock = std::function<qint64()>;

    static constexpr int kPollIntervalMs = 50;
    static constexpr int kDefaultSilenceDelayMs = 10000;

    /// With the steady clock.
    MicrophoneMeter(LevelReader reader, LiveQuery isLive,
                    int silenceDelayMs = kDefaultSilenceDelayMs, QObject* parent = nullptr);
    MicrophoneMeter(LevelReader reader, LiveQuery isLive, Clock clock, int silenceDelayMs,
                    QObject* parent = nullptr);

    bool active() const { return m_active; }
    double peakDbfs() const { return m_peakDbfs; }
    double rmsDbfs() const { return m_rmsDbfs; }
    bool silent() const { return m_silence.silent(); }
    int silenceDelayMs() const { return static_cast<int>(m_silence.delayMs()); }
    void setSilenceDelayMs(int delayMs);

    /// Reads the level once; the internal timer calls it, tests call it after moving their
    /// clock.
    void poll();

public slots:
    /// The controller reports the microphone opened or closed (DirectOpt::open_miced). A
    /// microphone opened anew starts the silence wait again.
    void setMicrophoneOpen(bool open);

signals:
    void activeChanged();
    void levelChanged();
    void silentChanged();
    void silenceDelayChanged();

private:
    void setLevel(double peakDbfs, double rmsDbfs);
    void setSilent(bool wasSilent);

    LevelReader m_reader;
    LiveQuery m_isLive;
    Clock m_clock;
    QTimer m_timer;
    SilenceDetector m_silence;
    bool m_active = false;
    double m_peakDbfs = avengine::kAudioLevelFloorDbfs;
    double m_rmsDbfs = avengine::kAudioLevelFloorDbfs;
    unsigned long long m_lastWindows = 0;
};
