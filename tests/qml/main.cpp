#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include "app/ClientResources.h"
#include "app/Fonts.h"
#include "app/Globals.h"
#include "controller/DirectOpt.h"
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

// Publishes the client's objects to every QML test file the way start-up does.
class ClientSetup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable() {
        registerClientResources();
        platform::setMessageBoxRecorder(
            [this](const QString&, const QString& text) { m_messageBoxes.add(text); });
        installFontFallbacks();
        g_userInfo = new CUserInfo();
        g_directOpt = new DirectOpt();
        g_download = new MDownload();
        qmlRegisterType<PaintedItem>("an.qml.Controls", 1, 0, "Paint_Bitmap");
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->rootContext()->setContextProperty(QStringLiteral("direct_opt"), g_directOpt);
        engine->rootContext()->setContextProperty(QStringLiteral("update_opt"), g_download);
        engine->rootContext()->setContextProperty(QStringLiteral("message_boxes"), &m_messageBoxes);
    }

private:
    MessageBoxLog m_messageBoxes;
};

QUICK_TEST_MAIN_WITH_SETUP(client_qml, ClientSetup)

#include "main.moc"
