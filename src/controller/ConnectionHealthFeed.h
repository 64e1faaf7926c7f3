#pragma once

#include <QObject>
#include <QtGlobal>

#include "session/av/StreamFiguresReader.h"

class CUserInfo;
class ConnectionHealth;
class DirectOpt;

/// Feeds a ConnectionHealth from the session: the chat from the IM login's result and the IM
/// connection's losses and returns; the stream from the audio/video room's stream-lost and
/// stream-back reports and from its figures, read once a second from the room entry on (off the
/// GUI thread, see StreamFiguresReader); the platform from the heartbeat and the polls
/// (LivePolling::platformReachableChanged).
///
/// The first acceptance of the stream has no report of its own: until the room's first stream
/// report after an entry, a reading that finds the stream publishing marks it connected; from
/// then on only the reports do (a reading taken just before a loss may arrive after it).
///
/// GUI thread. The session store, the controller and the health model must outlive it; the
/// figures reader's thread ends with it.
class ConnectionHealthFeed : public QObject {
    Q_OBJECT
public:
    ConnectionHealthFeed(CUserInfo& session, DirectOpt& controller, ConnectionHealth& health,
                         QObject* parent = nullptr);

private:
    void onRoomReady();
    void onStreamReport(bool connected);
    void onFigures(quint64 bitrateSent, quint64 framesDroppedLast10s, bool publishing);

    ConnectionHealth& m_health;
    StreamFiguresReader m_reader;
    bool m_streamReported = false;
};
