#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include "app/ClientResources.h"
#include "app/Globals.h"
#include "controller/DirectOpt.h"
#include "session/CUserInfo.h"
#include "update/MDownload.h"
#include "video/PaintedItem.h"

// Publishes the client's objects to every QML test file the way start-up does.
class ClientSetup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable() {
        registerClientResources();
        g_userInfo = new CUserInfo();
        g_directOpt = new DirectOpt();
        g_download = new MDownload();
        qmlRegisterType<PaintedItem>("an.qml.Controls", 1, 0, "Paint_Bitmap");
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->rootContext()->setContextProperty(QStringLiteral("direct_opt"), g_directOpt);
        engine->rootContext()->setContextProperty(QStringLiteral("update_opt"), g_download);
    }
};

QUICK_TEST_MAIN_WITH_SETUP(client_qml, ClientSetup)

#include "main.moc"
