#pragma once

#include <avengine/AVContext.h>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "controller/PreflightSummary.h"

class CUserInfo;
class MicrophoneMeter;
class SdkWrapper;

/// The steps of the pre-flight check for the screen (QML context property "preflight"): the
/// devices in use, whether the microphone was heard, a test tone through the speaker and the
/// teacher's answer, a test of the upload to the media server, and the summary at the end
/// (PreflightSummary). It advises only; nothing here keeps the teacher from going live.
///
/// Threads: GUI thread. The uplink's outcome comes in through uplinkTested, queued from the
/// library's thread by the session store's signal.
class PreflightSteps : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString cameraName READ cameraName NOTIFY devicesChanged)
    Q_PROPERTY(QString microphoneName READ microphoneName NOTIFY devicesChanged)
    Q_PROPERTY(QString speakerName READ speakerName NOTIFY devicesChanged)
    Q_PROPERTY(bool microphoneHeard READ microphoneHeard NOTIFY microphoneHeardChanged)
    /// 0 not asked yet, 1 heard, 2 not heard.
    Q_PROPERTY(int speakerAnswer READ speakerAnswer NOTIFY speakerAnswerChanged)
    /// 0 not tested, 1 testing, 2 done.
    Q_PROPERTY(int uplinkState READ uplinkState NOTIFY uplinkChanged)
    Q_PROPERTY(int uplinkResult READ uplinkResult NOTIFY uplinkChanged)
    Q_PROPERTY(int measuredKbps READ measuredKbps NOTIFY uplinkChanged)
    Q_PROPERTY(int neededKbps READ neededKbps NOTIFY uplinkChanged)
    Q_PROPERTY(bool allGood READ allGood NOTIFY summaryChanged)
    Q_PROPERTY(QString headline READ headline NOTIFY summaryChanged)
    Q_PROPERTY(QStringList problems READ problems NOTIFY summaryChanged)
public:
    /// The devices in use, by name (empty: none of that kind).
    struct Devices {
        std::string camera;
        std::string microphone;
        std::string speaker;
    };
    /// How the steps reach the audio/video library; each returns at once.
    struct Backend {
        std::function<Devices()> devices;
        /// (frequency Hz, duration ms) → 0 or the library's code.
        std::function<int(int, int)> playTone;
        /// (duration ms) → 0 (the outcome follows through uplinkTested) or a code.
        std::function<int(int)> testUplink;
    };

    static constexpr int kToneFrequencyHz = 880;
    static constexpr int kToneDurationMs = 1500;
    static constexpr int kUplinkTestMs = 4000;

    explicit PreflightSteps(Backend backend, QObject* parent = nullptr);
    /// Reaches the library through `wrapper`, which must outlive the steps.
    static Backend backendOf(SdkWrapper& wrapper);

    QString cameraName() const { return QString::fromStdString(m_findings.cameraName); }
    QString microphoneName() const { return QString::fromStdString(m_findings.microphoneName); }
    QString speakerName() const { return QString::fromStdString(m_findings.speakerName); }
    bool microphoneHeard() const { return m_findings.microphoneHeard; }
    int speakerAnswer() const { return static_cast<int>(m_findings.speaker); }
    int uplinkState() const { return m_uplinkState; }
    int uplinkResult() const { return m_findings.uplinkResult; }
    int measuredKbps() const { return m_findings.measuredKbps; }
    int neededKbps() const { return m_findings.neededKbps; }
    bool allGood() const { return m_allGood; }
    QString headline() const { return m_headline; }
    QStringList problems() const { return m_problems; }

    /// Starts a check: reads the devices in use and forgets the answers of a former check.
    Q_INVOKABLE void begin();
    /// Plays the test tone; false when the speaker could not play it.
    Q_INVOKABLE bool playTone();
    Q_INVOKABLE void answerSpeaker(bool heard);
    /// Starts the connection test; false (and the test done with the code) when it could not
    /// start. A test already running is left to finish.
    Q_INVOKABLE bool testConnection();
    /// Works out the summary from what was found.
    Q_INVOKABLE void finish();

public slots:
    /// The microphone's level while the check runs (MicrophoneMeter::levelChanged).
    void noteMicrophoneLevel(double rmsDbfs);
    /// The camera's open result (0 opened, else the library's code).
    void noteCameraResult(int code);
    void uplinkTested(avengine::AVContext::UplinkTestResult result);

signals:
    void devicesChanged();
    void microphoneHeardChanged();
    void speakerAnswerChanged();
    void uplinkChanged();
    void summaryChanged();

private:
    Backend m_backend;
    PreflightFindings m_findings;
    int m_uplinkState = 0;
    bool m_allGood = false;
    QString m_headline;
    QStringList m_problems;
};

/// Feeds `steps` from the session (the uplink's outcome, the camera's open results) and from the
/// microphone meter. All three must outlive the connections' use; GUI thread.
void connectPreflight(PreflightSteps& steps, CUserInfo& session, MicrophoneMeter& meter);
