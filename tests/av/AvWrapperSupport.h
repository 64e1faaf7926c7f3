#pragma once

#include <QObject>
#include <QSignalSpy>
#include <QString>
#include <memory>
#include <string>

#include "session/CUserInfo.h"

namespace avtest {

/// Relays the session store's audio/video signals once they have arrived on the GUI thread, with
/// the texts copied (and the heap text deleted, as a receiving slot must) and a flag saying
/// whether the delivery really happened on the GUI thread.
class SessionSignals : public QObject {
    Q_OBJECT
public:
    explicit SessionSignals(CUserInfo& session);

signals:
    void contextBack(int code, QString text, bool onGuiThread);
    void enterRoomBack(int code, QString text, bool onGuiThread);
    void micBack(int code, int operation, bool onGuiThread);
    void cameraBack(int code, int operation, bool onGuiThread);
};

/// One client of the audio/video room: a session store (with its wrapper) set up as the IM login
/// leaves it, and spies on its results.
class Member {
public:
    Member(const std::string& identifier, const std::string& roomCode);

    SdkWrapper& wrapper() { return session->avWrapper; }

    /// Creates and starts the context and waits for context_back; true on 0 "success".
    bool start();
    /// Enters the room and waits for enter_room_back; true on 0 "success".
    bool enter();
    bool startAndEnter() { return start() && enter(); }
    /// Returns once everything the library queued for this member so far has been handled: a
    /// camera close completes on the same callback thread, behind whatever was queued before it.
    bool settle();
    /// Exits the room and returns once the exit completion has run.
    bool exitAndSettle();
    /// Waits until `spy` has recorded `count` signals.
    static bool waitForCount(QSignalSpy& spy, int count);

    std::unique_ptr<CUserInfo> session;
    SessionSignals relay{*session};
    QSignalSpy contextSpy{&relay, &SessionSignals::contextBack};
    QSignalSpy enterSpy{&relay, &SessionSignals::enterRoomBack};
    QSignalSpy micSpy{&relay, &SessionSignals::micBack};
    QSignalSpy cameraSpy{&relay, &SessionSignals::cameraBack};
};

/// A relation id (as room code text) that no other test of this process uses.
std::string freshRoomCode();

/// Counts the repaints an item posts to the GUI thread: every accepted frame posts one.
class FrameWatcher : public QObject {
    Q_OBJECT
public:
    explicit FrameWatcher(QObject* item);
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void delivered();
};

}  // namespace avtest
