/*
 * Helpers for the audio/video tests. SessionSignals copies each CUserInfo result into its own
 * signal on the thread it lives in. Member builds a session with default settings and turns those
 * asynchronous results into blocking steps: it counts a spy before each call and waits for one
 * more. The context must be started before the room is entered. freshRoomCode keeps room codes
 * apart, and FrameWatcher counts the queued calls an item receives.
 */
#include "AvWrapperSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QThread>
#include <atomic>

namespace avtest {

namespace {
// This needs a QCoreApplication; instance() is dereferenced without a check.
bool onGuiThread() {
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Each relay lambda calls this exactly once, so the heap text is freed here, and a null pointer
// gives the text <null>.
QString takeText(QString* text) {
    const QString copy = text != nullptr ? *text : QStringLiteral("<null>");
    delete text;
    return copy;
}

// A config.ini that does not exist: every setting takes its default and nothing is written.
ConfigFile absentConfig() {
    return ConfigFile(
        QDir::temp().filePath(QStringLiteral("av-wrapper-tests-absent/config.ini")).toStdWString());
}
}  // namespace

SessionSignals::SessionSignals(CUserInfo& session) {
    // With this as the context object, each lambda runs on the thread SessionSignals belongs to,
    // even when the session emits from a library thread; onGuiThread() records where it really
    // ran.
    connect(&session, &CUserInfo::context_back, this, [this](int code, QString* text) {
        emit contextBack(code, takeText(text), onGuiThread());
    });
    connect(&session, &CUserInfo::enter_room_back, this, [this](int code, QString* text) {
        emit enterRoomBack(code, takeText(text), onGuiThread());
    });
    connect(&session, &CUserInfo::open_mic_back, this,
            [this](int code, avengine::AVDevice::DeviceOperation operation) {
                emit micBack(code, operation, onGuiThread());
            });
    connect(&session, &CUserInfo::open_camera_back, this,
            [this](int code, avengine::AVDevice::DeviceOperation operation) {
                emit cameraBack(code, operation, onGuiThread());
            });
}

// Relay and the spies are declared after session and are built from it, so that member order must
// stay.
Member::Member(const std::string& identifier, const std::string& roomCode)
    : session(std::make_unique<CUserInfo>(absentConfig())) {
    session->userId = identifier;
    // The av settings copy the session's IM app id, its text and its account type, and use the
    // member's identifier as the av identity.
    session->avConfig.identifier = identifier;
    session->avConfig.sdkAppId = session->imAppId;
    session->avConfig.appIdText = session->imAppIdText;
    session->avConfig.accountType = session->imAccountType;
    session->roomCode = roomCode;
}

// QSignalSpy::wait() gives up after its default five seconds without a new signal, and each loop
// restarts that limit.
bool Member::waitForCount(QSignalSpy& spy, int count) {
    while (spy.count() < count) {
        if (!spy.wait()) {
            return false;
        }
    }
    return true;
}

bool Member::start() {
    // Counting first means a result already recorded is not taken for the new one.
    const int before = contextSpy.count();
    if (wrapper().createContext() != 0 || wrapper().startContext() != 0 ||
        !waitForCount(contextSpy, before + 1)) {
        return false;
    }
    const QList<QVariant> result = contextSpy.last();
    // Index 0 is the code and index 1 the copied text, in the order contextBack declares them.
    return result.at(0).toInt() == 0 && result.at(1).toString() == QStringLiteral("success");
}

bool Member::enter() {
    const int before = enterSpy.count();
    if (wrapper().enterRoom() != 0 || !waitForCount(enterSpy, before + 1)) {
        return false;
    }
    const QList<QVariant> result = enterSpy.last();
    return result.at(0).toInt() == 0 && result.at(1).toString() == QStringLiteral("success");
}

bool Member::settle() {
    const int before = cameraSpy.count();
    // Only the arrival of the camera result is awaited; its code is not checked.
    return wrapper().closeCamera() == 0 && waitForCount(cameraSpy, before + 1);
}

bool Member::exitAndSettle() {
    if (wrapper().exitRoom() != 0) {
        return false;
    }
    // While the completion has not run, the wrapper still reaches the camera manager and the
    // close is queued behind the exit; once it has run, the wrapper answers 1 and has nothing
    // queued.
    const int before = cameraSpy.count();
    const int result = wrapper().closeCamera();
    return result == 1 || (result == 0 && waitForCount(cameraSpy, before + 1));
}

std::string freshRoomCode() {
    // The counter is shared across the process and atomic, so calls give 7100, 7101 and so on,
    // even from several threads.
    static std::atomic<int> next{7100};
    return std::to_string(next++);
}

FrameWatcher::FrameWatcher(QObject* item) {
    item->installEventFilter(this);
}

bool FrameWatcher::eventFilter(QObject*, QEvent* event) {
    // Qt posts queued slot calls and invokeMethod calls as MetaCall events.
    if (event->type() == QEvent::MetaCall) {
        emit delivered();
    }
    // Returning false lets the event go on to the item.
    return false;
}

}  // namespace avtest
