#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>
#include <memory>

#include "app/ClientResources.h"
#include "app/Fonts.h"
#include "app/Globals.h"
#include "controller/ConnectionHealth.h"
#include "controller/DirectOpt.h"
#include "controller/RecordingFiles.h"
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
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->rootContext()->setContextProperty(QStringLiteral("direct_opt"), g_directOpt);
        engine->rootContext()->setContextProperty(QStringLiteral("update_opt"), g_download);
        engine->rootContext()->setContextProperty(QStringLiteral("message_boxes"), &m_messageBoxes);
        engine->rootContext()->setContextProperty(QStringLiteral("connection_health"),
                                                  m_healthClock.health.get());
        engine->rootContext()->setContextProperty(QStringLiteral("health_clock"), &m_healthClock);
        engine->rootContext()->setContextProperty(QStringLiteral("recording_files"),
                                                  &m_recordingFiles);
    }
    // While the application still exists: the model's timer belongs to it.
    void cleanupTestCase() { m_healthClock.health.reset(); }

private:
    MessageBoxLog m_messageBoxes;
    HealthClock m_healthClock;
    RecordingFiles m_recordingFiles;
};

QUICK_TEST_MAIN_WITH_SETUP(client_qml, ClientSetup)

#include "main.moc"
