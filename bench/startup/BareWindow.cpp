// A bare Qt Quick Controls 1 window started like the client (a widgets application, a QML
// engine, the same renderer), ended by the same first-frame probe: what start-up costs before
// the client's own work.
#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include "app/StartupProbe.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/bare_window.qml")));
    const QList<QObject*> roots = engine.rootObjects();
    quitAfterFirstFrameWhenProbed(roots.isEmpty() ? nullptr
                                                  : qobject_cast<QQuickWindow*>(roots.first()));
    return app.exec();
}
