/*
 * Feeds the connection-health model from the session's login and connection callbacks, the
 * controller's polling and room events, and a stream-figures reader. Room entry resets the stream
 * to a fresh attempt and starts the reader. Reader figures mark the stream connected only until an
 * explicit lost or restored report arrives, and logout stops the reader.
 */
#include "controller/ConnectionHealthFeed.h"

#include "controller/ConnectionHealth.h"
#include "controller/DirectOpt.h"
#include "session/CUserInfo.h"

ConnectionHealthFeed::ConnectionHealthFeed(CUserInfo& session, DirectOpt& controller,
                                           ConnectionHealth& health, QObject* parent)
    : QObject(parent), m_health(health), m_reader([&session](avengine::AVStreamStats& stats) {
          return session.avWrapper.streamStats(stats);
      }) {
    connect(&session.loginCallBack, &LoginCallBack::login_back, this,
            [this](int code, const QString&) { m_health.setChatConnected(code == 0); });
    connect(&session.connectionCallBack, &ConnectionCallBack::connectionLost_back, this,
            [this](int) { m_health.setChatConnected(false); });
    connect(&session.connectionCallBack, &ConnectionCallBack::connectionBack_back, this,
            [this] { m_health.setChatConnected(true); });
    // Emitted on the polling thread: queued to the health model's thread.
    connect(&controller.livePolling(), &LivePolling::platformReachableChanged, &health,
            &ConnectionHealth::setPlatformReachable);
    connect(&session, &CUserInfo::stream_lost_back, this, [this](int) { onStreamReport(false); });
    connect(&session, &CUserInfo::stream_restored_back, this, [this] { onStreamReport(true); });
    // The controller says the room is entered and the live screen is up; no argument is passed.
    connect(&controller, &DirectOpt::direct_isok, this, &ConnectionHealthFeed::onRoomReady);
    // Logout stops the figure reads, and the next room entry starts them again.
    connect(&controller, &DirectOpt::logout, &m_reader, &StreamFiguresReader::stop);
    connect(&m_reader, &StreamFiguresReader::figuresRead, this, &ConnectionHealthFeed::onFigures);
}

void ConnectionHealthFeed::onRoomReady() {
    // Clearing the flag lets the reader's figures decide again, and reporting the stream not
    // connected restarts its wait as a new attempt.
    m_streamReported = false;
    m_health.setStreamConnected(false);
    m_reader.start();
}

void ConnectionHealthFeed::onStreamReport(bool connected) {
    m_streamReported = true;
    m_health.setStreamConnected(connected);
}

void ConnectionHealthFeed::onFigures(quint64 bitrateSent, quint64 framesDroppedLast10s,
                                     bool publishing) {
    m_health.setStreamFigures(bitrateSent, framesDroppedLast10s);
    // Once a lost or restored report has come, figures no longer set the connection; otherwise a
    // publishing reading would override a reported loss.
    if (publishing && !m_streamReported) {
        m_health.setStreamConnected(true);
    }
}
