#include "controller/DirectOpt.h"

#include "app/Globals.h"
#include "app/Logging.h"
#include "session/CUserInfo.h"

DirectOpt::DirectOpt(QObject* parent)
    : QObject(parent),
      m_talkTimer(new QTimer(this)),
      m_heartbeatTimer(new QTimer(this)),
      m_micLevelTimer(new QTimer(this)),
      m_audienceTimer(new QTimer(this)),
      m_questionTimer(new QTimer(this)) {
    m_talkTimer->setInterval(1000);
    m_heartbeatTimer->setInterval(10000);
    m_micLevelTimer->setInterval(2000);
    m_audienceTimer->setInterval(5000);
    m_questionTimer->setInterval(5000);
    // Connected once, so that a second broadcast in the same run does not run each slot twice.
    connect(m_talkTimer, &QTimer::timeout, this, &DirectOpt::talk_im_timer);
    connect(m_heartbeatTimer, &QTimer::timeout, this, &DirectOpt::hear_timer);
    connect(m_micLevelTimer, &QTimer::timeout, this, &DirectOpt::mic_agc_timer);
    connect(m_audienceTimer, &QTimer::timeout, this, &DirectOpt::living_member);
    connect(m_questionTimer, &QTimer::timeout, this, &DirectOpt::askMsg_im_timer);

    if (CUserInfo* session = g_userInfo) {
        connect(session, &CUserInfo::join_group_back, this, &DirectOpt::join_group_slot);
        connect(session, &CUserInfo::create_group_back, this, &DirectOpt::create_group_slot);
        connect(session, &CUserInfo::context_back, this, &DirectOpt::context_slot);
        connect(session, &CUserInfo::enter_room_back, this, &DirectOpt::enter_room_slot);
        connect(session, &CUserInfo::push_vstart_back, this, &DirectOpt::push_vsback_slot);
        connect(session, &CUserInfo::push_vstop_back, this, &DirectOpt::push_vstop_slot);
    }
}

DirectOpt::~DirectOpt() = default;

QString DirectOpt::get_config() {
    return g_userInfo != nullptr ? QString::fromStdString(g_userInfo->phone) : QString();
}

bool DirectOpt::is_direct() {
    return m_live;
}

void DirectOpt::test() {
    writeDirectLog(QStringLiteral("test"));
}

void DirectOpt::tearDown() {
    if (m_live) {
        end_direct();
    }
    m_talkTimer->stop();
    m_heartbeatTimer->stop();
    m_questionTimer->stop();
}

void DirectOpt::app_close() {
    tearDown();
    if (m_window) {
        m_window->close();
    }
}

void DirectOpt::forceOffline_back_slot() {
    tearDown();
    emit logout();
}
