#include "AvWrapperSupport.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QThread>
#include <atomic>
#include <csignal>

extern char** environ;

namespace avtest {

namespace {
bool onGuiThread() {
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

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

Member::Member(const std::string& identifier, const std::string& roomCode)
    : session(std::make_unique<CUserInfo>(absentConfig())) {
    session->userId = identifier;
    session->avConfig.identifier = identifier;
    session->avConfig.sdkAppId = session->imAppId;
    session->avConfig.appIdText = session->imAppIdText;
    session->avConfig.accountType = session->imAccountType;
    session->roomCode = roomCode;
}

bool Member::waitForCount(QSignalSpy& spy, int count) {
    while (spy.count() < count) {
        if (!spy.wait()) {
            return false;
        }
    }
    return true;
}

bool Member::start() {
    const int before = contextSpy.count();
    if (wrapper().createContext() != 0 || wrapper().startContext() != 0 ||
        !waitForCount(contextSpy, before + 1)) {
        return false;
    }
    const QList<QVariant> result = contextSpy.last();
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

PrivateDisplay::PrivateDisplay() {
    int fds[2];
    if (pipe(fds) != 0) {
        return;
    }
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb",        "-displayfd", fd.c_str(), "-screen", "0",
                          "1280x720x24", "-nolisten",  "tcp",      nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ) == 0) {
        m_pid = pid;
    }
    close(fds[1]);
    std::string number;
    char c = 0;
    // Blocks until the server writes its display number (or dies, which closes the pipe).
    while (m_pid > 0 && read(fds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    close(fds[0]);
    if (!number.empty()) {
        m_name = ":" + number;
    }
}

PrivateDisplay::~PrivateDisplay() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
}

std::string freshRoomCode() {
    static std::atomic<int> next{7100};
    return std::to_string(next++);
}

FrameWatcher::FrameWatcher(QObject* item) {
    item->installEventFilter(this);
}

bool FrameWatcher::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::MetaCall) {
        emit delivered();
    }
    return false;
}

}  // namespace avtest
