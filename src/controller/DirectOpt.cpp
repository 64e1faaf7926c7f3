#include "controller/DirectOpt.h"

#include <QDebug>
#include <chrono>

#include "app/Globals.h"
#include "app/Logging.h"
#include "session/CUserInfo.h"
#include "webapi/CWebApi.h"

namespace {
// How long the teardown lets the service answer the push and record stops.
constexpr std::chrono::milliseconds kMediaStopWait{3000};
}  // namespace

DirectOpt::DirectOpt(QObject* parent) : QObject(parent), m_talkTimer(new QTimer(this)) {
    m_talkTimer->setInterval(1000);
    // Connected once, so that a second broadcast in the same run does not run the slot twice.
    connect(m_talkTimer, &QTimer::timeout, this, &DirectOpt::talk_im_timer);

    LivePolling::MicrophoneInUse microphoneInUse;
    if (CUserInfo* session = g_userInfo) {
        // The wrapper guards its current devices with its own lock; the session outlives us.
        microphoneInUse = [session] { return session->avWrapper.currentMicId(); };
    }
    m_polling = std::make_unique<LivePolling>(g_webApi, std::move(microphoneInUse));
    connect(m_polling.get(), &LivePolling::audiencePolled, this,
            [this](const QString& members, const QString& figures) {
                if (!members.isNull()) {
                    emit user_living_member(members);
                } else {
                    writeDirectLog(QStringLiteral("get_living_member data is null"));
                }
                if (!figures.isNull()) {
                    emit user_living_data(figures);
                } else {
                    writeDirectLog(QStringLiteral("get_living_data data is null"));
                }
            });
    connect(m_polling.get(), &LivePolling::questionsPolled, this, &DirectOpt::showQuestions);
    makeSharingFacades();

    // The queues' lock (g_callbackQueues) is a plain mutex that needs no set-up before the
    // libraries' callbacks can use it.
    if (CUserInfo* session = g_userInfo) {
        connect(&session->loginCallBack, &LoginCallBack::login_back, this,
                &DirectOpt::login_back_slot);
        connect(&session->forceOfflineCallBack, &ForceOfflineCallBack::forceOffline_back, this,
                &DirectOpt::forceOffline_back_slot);
        connect(session, &CUserInfo::join_group_back, this, &DirectOpt::join_group_slot);
        connect(session, &CUserInfo::create_group_back, this, &DirectOpt::create_group_slot);
        connect(session, &CUserInfo::context_back, this, &DirectOpt::context_slot);
        connect(session, &CUserInfo::enter_room_back, this, &DirectOpt::enter_room_slot);
        connect(session, &CUserInfo::push_vstart_back, this, &DirectOpt::push_vsback_slot);
        connect(session, &CUserInfo::push_vstop_back, this, &DirectOpt::push_vstop_slot);
        connect(session, &CUserInfo::open_mic_back, this, &DirectOpt::open_mic_slot);
        connect(session, &CUserInfo::open_camera_back, this, &DirectOpt::open_camera_slot);
        connect(session, &CUserInfo::devices_changed_back, this, [this] { followDevices(); });
    }
}

DirectOpt::~DirectOpt() = default;

void DirectOpt::setPaint(PaintedItem* item) {
    m_paint = item;
    if (g_userInfo != nullptr) {
        g_userInfo->avWrapper.setVideoItems(m_paint.data(), m_preview_camera.data());
    }
}

void DirectOpt::setPreviewCamera(PaintedItem* item) {
    m_preview_camera = item;
    if (g_userInfo != nullptr) {
        g_userInfo->avWrapper.setVideoItems(m_paint.data(), m_preview_camera.data());
    }
}

QString DirectOpt::get_config() {
    return g_userInfo != nullptr ? QString::fromStdString(g_userInfo->phone) : QString();
}

bool DirectOpt::is_direct() {
    return m_live;
}

void DirectOpt::test() {
    qDebug() << "123";
}

void DirectOpt::startAvContext() {
    SdkWrapper& wrapper = g_userInfo->avWrapper;
    wrapper.createContext();
    wrapper.startContext();
}

void DirectOpt::tearDown() {
    CUserInfo* session = g_userInfo;
    // The service ends the channel and the recordings only for the IM session that asks, so the
    // broadcast is ended, and the answers awaited for a bounded time, before the log-out.
    if (m_live) {
        end_direct();
        if (session != nullptr) {
            session->mediaRequests.waitUntilIdle(kMediaStopWait);
        }
    }
    if (session != nullptr) {
        SdkWrapper& wrapper = session->avWrapper;
        if (m_cameraOpen) {
            wrapper.closeCamera();
        }
        if (m_micOpen) {
            wrapper.closeMic();
        }
        if (m_playerOpen) {
            wrapper.closePlayer();
        }
        if (m_loggedIn) {
            session->IMLogout();
        }
    }
    // Finished here rather than by the room's exit, so that the file is complete even when the
    // exit does not get to run.
    m_localRecording->broadcastEnded();
    if (session != nullptr) {
        session->avWrapper.exitRoom();
        session->avWrapper.closeScreen();
    }
    m_talkTimer->stop();
    m_polling->stop();
}

void DirectOpt::app_close() {
    tearDown();
    if (m_window) {
        m_window->close();
    }
}
