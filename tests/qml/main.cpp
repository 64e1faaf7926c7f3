#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>
#include <memory>

#include "app/ClientResources.h"
#include "app/Fonts.h"
#include "app/Globals.h"
#include "controller/ConnectionHealth.h"
#include "controller/DirectOpt.h"
#include "controller/MicrophoneMeter.h"
#include "controller/PreflightSteps.h"
#include "controller/RecordingFiles.h"
#include "controller/ShareThumbnails.h"
#include "platform/MessageBox.h"
#include "session/CUserInfo.h"
#include "update/MDownload.h"
#include "video/PaintedItem.h"

// What the teacher would have seen in message boxes; QML tests read it as "message_boxes".
class MessageBoxLog : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE QString last() const { return m_texts.isEmpty() ? QString() : m_texts.last(); }
    Q_INVOKABLE int count() const { return m_texts.size(); }
    Q_INVOKABLE void clear() { m_texts.clear(); }
    void add(const QString& text) { m_texts << text; }

private:
    QStringList m_texts;
};

// The connection light's clock, moved by the tests ("health_clock"): a link lost for more than
// 30 s shows red without waiting. Where the light's screenshots go ("screenshot_dir") comes
// from VANTREL_SCREENSHOT_DIR; empty means none are kept.
class HealthClock : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString screenshotDir READ screenshotDir CONSTANT)
public:
    /// Made once the application exists (the model runs a timer).
    void makeHealth() {
        health = std::make_unique<ConnectionHealth>([this] { return m_now; });
    }

    Q_INVOKABLE void advance(int milliseconds) {
        m_now += milliseconds;
        health->refresh();
    }
    QString screenshotDir() const { return qEnvironmentVariable("VANTREL_SCREENSHOT_DIR"); }

    std::unique_ptr<ConnectionHealth> health;

private:
    qint64 m_now = 0;
};

// The microphone and the pre-flight check's library side as the tests set them ("av_double"):
// the level the meter reads, whether the broadcast is live, the meter's clock, the devices in
// use and the uplink test's outcome. The meter and the steps are the client's own objects.
class AvDouble : public QObject {
    Q_OBJECT
public:
    /// Made once the application exists (the meter runs a timer).
    void make() {
        meter = std::make_unique<MicrophoneMeter>(
            [this](avengine::AVAudioLevel& level) {
                level = m_level;
                return true;
            },
            [this] { return m_live; }, [this] { return m_now; },
            MicrophoneMeter::kDefaultSilenceDelayMs);
        PreflightSteps::Backend backend;
        backend.devices = [] {
            return PreflightSteps::Devices{"USB 摄像头", "USB 耳机", "扬声器"};
        };
        backend.playTone = [this](int, int) { return m_toneResult; };
        backend.testUplink = [this](int) { return m_uplinkStart; };
        steps = std::make_unique<PreflightSteps>(std::move(backend));
        QObject::connect(meter.get(), &MicrophoneMeter::levelChanged, steps.get(),
                         [this] { steps->noteMicrophoneLevel(meter->rmsDbfs()); });
    }

    /// The microphone's next 50 ms window; the meter reads it at its next poll.
    Q_INVOKABLE void speak(double peakDbfs, double rmsDbfs) {
        m_level.micOpen = true;
        m_level.peakDbfs = static_cast<float>(peakDbfs);
        m_level.rmsDbfs = static_cast<float>(rmsDbfs);
        ++m_level.windows;
    }
    Q_INVOKABLE void setLive(bool live) { m_live = live; }
    /// Moves the meter's clock and reads the level once.
    Q_INVOKABLE void advance(int milliseconds) {
        m_now += milliseconds;
        meter->poll();
    }
    /// What the controller tells the teacher when a device goes or comes back.
    Q_INVOKABLE void tellDevice(const QString& text) { g_directOpt->deviceNotices().tell(text); }
    Q_INVOKABLE void setToneResult(int result) { m_toneResult = result; }
    Q_INVOKABLE void setUplinkStart(int result) { m_uplinkStart = result; }
    Q_INVOKABLE void finishUplink(int result, int measuredKbps, int neededKbps) {
        steps->uplinkTested(
            avengine::AVContext::UplinkTestResult{result, measuredKbps, neededKbps});
    }

    std::unique_ptr<MicrophoneMeter> meter;
    std::unique_ptr<PreflightSteps> steps;

private:
    avengine::AVAudioLevel m_level;
    bool m_live = false;
    qint64 m_now = 0;
    int m_toneResult = 0;
    int m_uplinkStart = 0;
};

// Publishes the client's objects to every QML test file the way start-up does.
class ClientSetup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable() {
        registerClientResources();
        platform::setMessageBoxRecorder(
            [this](const QString&, const QString& text) { m_messageBoxes.add(text); });
        installFontFallbacks();
        useNativeTextRendering();
        g_userInfo = new CUserInfo();
        g_directOpt = new DirectOpt();
        g_download = new MDownload();
        qmlRegisterType<PaintedItem>("an.qml.Controls", 1, 0, "Paint_Bitmap");
        m_healthClock.makeHealth();
        m_avDouble.make();
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        // The share picker's pictures: every source is a grey picture of the size asked for.
        engine->addImageProvider(
            QStringLiteral("share_thumbnail"),
            new ShareThumbnails(
                [](const std::string&, int maxWidth, int maxHeight, std::vector<std::uint8_t>& bgr,
                   int& width, int& height) {
                    width = maxWidth;
                    height = maxHeight;
                    bgr.assign(static_cast<std::size_t>(width) * height * 3, 0x80);
                    return 0;
                },
                [] { return std::vector<ShareThumbnails::Monitor>{}; }));
        engine->rootContext()->setContextProperty(QStringLiteral("direct_opt"), g_directOpt);
        engine->rootContext()->setContextProperty(QStringLiteral("update_opt"), g_download);
        engine->rootContext()->setContextProperty(QStringLiteral("message_boxes"), &m_messageBoxes);
        engine->rootContext()->setContextProperty(QStringLiteral("connection_health"),
                                                  m_healthClock.health.get());
        engine->rootContext()->setContextProperty(QStringLiteral("health_clock"), &m_healthClock);
        engine->rootContext()->setContextProperty(QStringLiteral("recording_files"),
                                                  &m_recordingFiles);
        engine->rootContext()->setContextProperty(QStringLiteral("device_notices"),
                                                  &g_directOpt->deviceNotices());
        engine->rootContext()->setContextProperty(QStringLiteral("mic_meter"),
                                                  m_avDouble.meter.get());
        engine->rootContext()->setContextProperty(QStringLiteral("preflight"),
                                                  m_avDouble.steps.get());
        engine->rootContext()->setContextProperty(QStringLiteral("av_double"), &m_avDouble);
    }
    // While the application still exists: the model's timer belongs to it.
    void cleanupTestCase() {
        m_healthClock.health.reset();
        m_avDouble.steps.reset();
        m_avDouble.meter.reset();
    }

private:
    MessageBoxLog m_messageBoxes;
    HealthClock m_healthClock;
    RecordingFiles m_recordingFiles;
    AvDouble m_avDouble;
};

QUICK_TEST_MAIN_WITH_SETUP(client_qml, ClientSetup)

#include "main.moc"
