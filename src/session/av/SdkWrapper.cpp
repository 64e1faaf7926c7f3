/*
 * Runs the wrapper's life cycle against the audio/video library. The library is loaded on first
 * use, then the context is created and started, and the room is entered and left. The library's
 * completions arrive on its threads; they fill or clear the room, controls, managers and device
 * lists under m_stateLock and then report through the session store's signals with a newly
 * allocated QString text. The calls must come in order: createContext, startContext (its
 * completion fetches the controls), enterRoom (its completion fetches the managers, lists devices
 * and registers callbacks), exitRoom (its completion clears all of it). Granted views are kept
 * apart under m_viewLock so the remote-frame handler can check them without the state lock.
 */
#include "session/av/SdkWrapper.h"

#include <QString>
#include <algorithm>
#include <cstdlib>

#include "session/CUserInfo.h"
#include "session/CallbackQueues.h"

// Only a reference is kept; every other method reads the store's config, room code, view selection
// and signals through it.
SdkWrapper::SdkWrapper(CUserInfo& session) : m_session(session) {}

void SdkWrapper::loadLibrary() {
    // m_loadTried makes loading a one-time attempt: after a failed load the pointers stay null and
    // later calls do not try again.
    if (m_loadTried) {
        return;
    }
    m_loadTried = true;
    // A missing library or entry point leaves the pointers null; every operation then answers 1.
    if (!m_library.load(platform::SharedLibrary::pathNextToExecutable("avengine"))) {
        return;
    }
    // Each entry point is looked up on its own, so one can be missing while the others are set;
    // startContext refuses unless all four were found.
    m_createContext =
        reinterpret_cast<avengine::CreateContextFn>(m_library.symbol(avengine::kCreateContextName));
    m_destroyContext = reinterpret_cast<avengine::DestroyContextFn>(
        m_library.symbol(avengine::kDestroyContextName));
    m_enableCrashReport = reinterpret_cast<avengine::EnableCrashReportFn>(
        m_library.symbol(avengine::kEnableCrashReportName));
    m_getVersion =
        reinterpret_cast<avengine::GetVersionFn>(m_library.symbol(avengine::kGetVersionName));
}

SdkWrapper::~SdkWrapper() {
    // Joins the library's threads, so no callback can reach this object afterwards.
    if (m_context != nullptr && m_destroyContext != nullptr) {
        m_destroyContext(m_context);
    }
}

// This may be the call that first loads the library; it passes true, so it only ever turns the
// report on.
void SdkWrapper::enableCrashReport() {
    loadLibrary();
    if (m_enableCrashReport != nullptr) {
        m_enableCrashReport(true);
    }
}

// It loads the library if needed, and a second call keeps the existing context. It answers 0 even
// when the library or the create entry point is missing, so that failure shows only as 1 from
// startContext.
int SdkWrapper::createContext() {
    loadLibrary();
    if (m_context == nullptr && m_createContext != nullptr) {
        m_context = m_createContext(&m_session.avConfig);
    }
    return 0;
}

// It needs all four entry points as well as a context. The wrapper is passed as the callback's
// data so the static onStartComplete can reach the member handler.
int SdkWrapper::startContext() {
    if (m_createContext == nullptr || m_destroyContext == nullptr ||
        m_enableCrashReport == nullptr || m_getVersion == nullptr || m_context == nullptr) {
        return 1;
    }
    return m_context->start(&SdkWrapper::onStartComplete, this);
}

// `data` is the `this` given in startContext, cast back to reach the instance.
void SdkWrapper::onStartComplete(int result, void* data) {
    static_cast<SdkWrapper*>(data)->handleStartComplete(result);
}

void SdkWrapper::handleStartComplete(int result) {
    // A nonzero start result is forwarded as the code with the text "context fail", and no control
    // is fetched.
    if (result != 0) {
        emit m_session.context_back(result, new QString(QStringLiteral("context fail")));
        return;
    }
    bool complete = false;
    {
        // The controls are stored under m_stateLock because GUI-thread operations read them; the
        // signal is emitted only after the lock is released.
        std::lock_guard<std::mutex> guard(m_stateLock);
        m_audioCtrl = m_context->getAudioCtrl();
        m_videoCtrl = m_context->getVideoCtrl();
        complete = m_audioCtrl != nullptr && m_videoCtrl != nullptr;
    }
    // Without a control the room is still entered; the device operations then answer 1.
    emit m_session.context_back(
        0, new QString(complete ? QStringLiteral("success")
                                : QStringLiteral("context fail! aud or vid not find")));
}

// The wrapper itself is passed as the room delegate, so onEnterRoomComplete and the other
// notifications arrive on this object.
int SdkWrapper::enterRoom() {
    if (m_context == nullptr) {
        return 1;
    }
    avengine::AVRoomMulti::EnterParam param;
    param.roomType = 2;
    // A room code that is not a number enters relation 0, as atoi makes it.
    param.relationId = static_cast<uint32_t>(std::atoi(m_session.roomCode.c_str()));
    param.authBits = ~uint64_t(0);
    param.authBuffer.clear();
    param.controlRole.clear();
    param.audioCategory = 1;
    param.createRoom = true;
    param.videoRecvMode = 1;
    // The return says only whether the request was accepted; the entry's outcome follows in
    // onEnterRoomComplete.
    return m_context->enterRoom(this, param);
}

int SdkWrapper::exitRoom() {
    if (m_context == nullptr) {
        return 1;
    }
    {
        // Plug events after the exit has been asked for have nobody to follow them.
        std::lock_guard<std::mutex> guard(m_stateLock);
        // Both managers are non-null only after a successful entry, because onEnterRoomComplete
        // nulls both when either is missing.
        if (m_audioMgr != nullptr && m_videoMgr != nullptr) {
            m_audioMgr->setDeviceChangeCallback(nullptr, nullptr);
            m_videoMgr->setDeviceChangeCallback(nullptr, nullptr);
        }
    }
    // The lock is released before the exit is asked for; onExitRoomComplete takes m_stateLock
    // itself.
    return m_context->exitRoom();
}

void SdkWrapper::onEnterRoomComplete(int result) {
    // On failure the managers are left untouched and only the code with "fail" is reported.
    if (result != 0) {
        emit m_session.enter_room_back(result, new QString(QStringLiteral("fail")));
        return;
    }
    // The code and text are decided under the lock and emitted after it, so signal receivers do
    // not run while m_stateLock is held.
    QString* text = nullptr;
    int code = 0;
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        m_audioMgr = m_context->getAudioDeviceMgr();
        m_videoMgr = m_context->getVideoDeviceMgr();
        if (m_audioMgr == nullptr || m_videoMgr == nullptr) {
            // Reported as a failure: with a manager missing no device can be used.
            m_audioMgr = nullptr;
            m_videoMgr = nullptr;
            code = 1;
            text = new QString(QStringLiteral("fail! not find aud or vid"));
        } else {
            // The operation callbacks are registered before any device can be opened in this room,
            // so open and close outcomes reach handleDeviceOperation.
            m_videoMgr->setDeviceOperationCallback(&SdkWrapper::onDeviceOperation, this);
            // Both remote sinks are attached here; the camera-video sink is attached again
            // whenever onCameraVideoAvailable fires.
            attachRemoteSink(avengine::kDeviceTypeRemoteVideo);
            attachRemoteSink(avengine::kDeviceTypeRemoteScreenVideo);

            // Listing into a local vector and then assigning replaces the old list; a kind that
            // fails to list leaves an empty list rather than stale entries.
            std::vector<DeviceEntry> cameras;
            listLocked(m_videoMgr, avengine::kDeviceTypeCamera, cameras);
            m_cameras = cameras;
            // A nonempty camera id is kept; only an empty one falls back to the first listed
            // camera. For example, lists [A, B] with no current camera make A current.
            if (m_cameraId.empty() && !m_cameras.empty()) {
                m_cameraId = m_cameras.front().id;
            }

            m_audioMgr->setDeviceOperationCallback(&SdkWrapper::onDeviceOperation, this);
            std::vector<DeviceEntry> mics;
            listLocked(m_audioMgr, avengine::kDeviceTypeMic, mics);
            m_mics = mics;
            // Microphone and speaker are always reset to the first listed device, or to empty when
            // none is listed, which later makes openMic and openPlayer answer 1301.
            m_micId = m_mics.empty() ? std::string() : m_mics.front().id;
            std::vector<DeviceEntry> players;
            listLocked(m_audioMgr, avengine::kDeviceTypePlayer, players);
            m_players = players;
            m_playerId = m_players.empty() ? std::string() : m_players.front().id;

            // Registered after the lists above, so a change they found is reported only to a
            // controller that lists again anyway; later plug events each arrive as
            // devices_changed_back.
            m_audioMgr->setDeviceChangeCallback(&SdkWrapper::onDeviceChange, this);
            m_videoMgr->setDeviceChangeCallback(&SdkWrapper::onDeviceChange, this);
            // currentRole and testUplink use this role until a changeRole is accepted.
            m_role = "SD";

            // A null room leaves the managers and callbacks in place; only the report says
            // failure.
            m_room = m_context->getRoom();
            if (m_room != nullptr) {
                text = new QString(QStringLiteral("success"));
            } else {
                // Reported as a failure: every room operation would answer 1.
                code = 1;
                text = new QString(QStringLiteral("enter room null!"));
            }
        }
    }
    emit m_session.enter_room_back(code, text);
}

// m_stateLock is held and m_videoMgr is non-null here. A sink the manager does not have is skipped
// without a report. Otherwise the sink is selected as an output before its frames are routed to
// onRemoteFrame.
void SdkWrapper::attachRemoteSink(const char* deviceId) {
    auto* sink = static_cast<avengine::AVVideoDevice*>(m_videoMgr->getDeviceById(deviceId));
    if (sink == nullptr) {
        return;
    }
    m_videoMgr->selectOutputDevice(deviceId, true);
    // Any member, the sender's own size, blue-green-red.
    sink->setPreviewParam(avengine::AVVideoDevice::PreviewParam{});
    sink->setPreviewCallback(&SdkWrapper::onRemoteFrame, this);
}

void SdkWrapper::onExitRoomComplete() {
    {
        // The managers go once this returns: no picture of the share picker may still be taken.
        std::unique_lock<std::shared_mutex> noPictures(m_screenPictures);
        // The lock order is m_screenPictures, then m_stateLock. Taking the exclusive lock first
        // waits for any running picture capture to end before the managers are dropped.
        std::lock_guard<std::mutex> guard(m_stateLock);
        m_room = nullptr;
        m_audioMgr = nullptr;
        m_videoMgr = nullptr;
        m_mics.clear();
        m_players.clear();
        m_cameras.clear();
        m_micId.clear();
        m_playerId.clear();
        m_cameraId.clear();
    }
    {
        // With the granted ids cleared, handleRemoteFrame drops every remote frame until a new
        // request is granted.
        std::lock_guard<std::mutex> guard(m_viewLock);
        m_requestedIds.clear();
        m_requestedViews.clear();
    }
    // The open flags are atomics and are reset without a lock; a false m_screenOpen stops screen
    // frames from reaching the picture.
    m_micOpen = false;
    m_playerOpen = false;
    m_cameraOpen = false;
    m_screenOpen = false;
}

void SdkWrapper::onEndpointsUpdated(int eventId, const std::vector<std::string>& identifiers) {
    {
        std::lock_guard<std::mutex> guard(g_callbackQueues.lock);
        for (const std::string& identifier : identifiers) {
            // Every event, whatever its id, is queued once per identifier under the global queue's
            // lock before any views are pruned.
            g_callbackQueues.roomEvents.push_back(RoomEvent{eventId, identifier});
        }
    }
    int removedSource = 0;  // 0: any source type
    // Only three events prune views: a leave removes a view of any source, and a camera-off or
    // screen-off removes only the view of that source. Every other event returns after queuing.
    switch (eventId) {
        case avengine::kEndpointLeft:
            break;
        case avengine::kEndpointCameraVideoOff:
            removedSource = avengine::kVideoSrcTypeCamera;
            break;
        case avengine::kEndpointScreenVideoOff:
            removedSource = avengine::kVideoSrcTypeScreen;
            break;
        default:
            return;
    }
    std::lock_guard<std::mutex> guard(m_viewLock);
    // The break removes at most one view per identifier and event. Example: granted
    // [(u1,camera),(u1,screen)]; a camera-off for u1 leaves [(u1,screen)], and a leave for u1
    // removes only (u1,camera).
    for (const std::string& identifier : identifiers) {
        for (std::size_t index = 0; index < m_requestedIds.size(); ++index) {
            if (m_requestedIds[index] == identifier &&
                (removedSource == 0 || m_requestedViews[index].videoSrcType == removedSource)) {
                m_requestedIds.erase(m_requestedIds.begin() + static_cast<std::ptrdiff_t>(index));
                m_requestedViews.erase(m_requestedViews.begin() +
                                       static_cast<std::ptrdiff_t>(index));
                break;
            }
        }
    }
}

void SdkWrapper::onCameraVideoAvailable(const std::vector<std::string>& identifiers) {
    // The lock is taken because attachRemoteSink uses m_videoMgr; an empty list or a missing
    // manager does nothing.
    std::lock_guard<std::mutex> guard(m_stateLock);
    if (identifiers.empty() || m_videoMgr == nullptr) {
        return;
    }
    attachRemoteSink(avengine::kDeviceTypeRemoteVideo);
}

void SdkWrapper::onRoomEvent(int type, int subtype, void*) {
    if (type == avengine::AVRoomMulti::kRoomEventStreamLost) {
        // A loss forwards subtype unchanged; a return carries no value.
        emit m_session.stream_lost_back(subtype);
    } else if (type == avengine::AVRoomMulti::kRoomEventStreamBack) {
        emit m_session.stream_restored_back();
    }
}

bool SdkWrapper::roomInfo(avengine::AVRoom::Info& info) const {
    // The record is copied under the lock, so the exit completion cannot clear m_room during the
    // read.
    std::lock_guard<std::mutex> guard(m_stateLock);
    if (m_room == nullptr) {
        return false;
    }
    info = m_room->getRoomInfo();
    return true;
}

avengine::AVEndpoint* SdkWrapper::getEndpoint(const std::string& identifier) {
    // The lock covers only the lookup; the caller uses the returned pointer without it. An empty
    // identifier or no room gives null.
    std::lock_guard<std::mutex> guard(m_stateLock);
    if (identifier.empty() || m_room == nullptr) {
        return nullptr;
    }
    return m_room->getEndpointById(identifier);
}

int SdkWrapper::requestViews(const std::vector<std::string>& identifiers,
                             const std::vector<avengine::AVRoomMulti::View>& views) {
    std::lock_guard<std::mutex> guard(m_stateLock);
    // A missing context or room answers 1 before the lists are checked. Example: two ids with one
    // view answer 1004, as do empty lists.
    if (m_context == nullptr || m_room == nullptr) {
        return 1;
    }
    if (identifiers.empty() || identifiers.size() != views.size()) {
        return 1004;
    }
    return m_room->requestViewList(identifiers, views, &SdkWrapper::onViewsRequested, this);
}

void SdkWrapper::onViewsRequested(const std::vector<std::string>& identifiers,
                                  const std::vector<avengine::AVRoomMulti::View>& views, int result,
                                  void* data) {
    // A failed request leaves the previous grants, so frames keep flowing for the old views.
    if (result != 0) {
        return;
    }
    auto* wrapper = static_cast<SdkWrapper*>(data);
    std::lock_guard<std::mutex> guard(wrapper->m_viewLock);
    // The granted lists replace the old ones as a whole, because each request carries the full
    // wanted set.
    wrapper->m_requestedIds = identifiers;
    wrapper->m_requestedViews = views;
}

void SdkWrapper::requestedViews(std::vector<std::string>& identifiers,
                                std::vector<avengine::AVRoomMulti::View>& views) const {
    std::lock_guard<std::mutex> guard(m_viewLock);
    identifiers = m_requestedIds;
    views = m_requestedViews;
}

int SdkWrapper::selectRemoteView(const std::string& identifier, int videoSrcType) {
    // It works on a copy of the granted views. The copy drops the pair shown so far, answers 0 at
    // once if the wanted pair is still granted, and otherwise appends it and requests the whole
    // list again.
    avengine::AVEndpoint* endpoint = getEndpoint(identifier);
    if (endpoint == nullptr || (!endpoint->hasCameraVideo() && !endpoint->hasScreenVideo())) {
        return -1;
    }
    std::vector<std::string> identifiers;
    std::vector<avengine::AVRoomMulti::View> views;
    requestedViews(identifiers, views);
    // The picture shown so far is no longer wanted.
    for (std::size_t index = 0; index < identifiers.size(); ++index) {
        if (identifiers[index] == m_session.viewUserId &&
            views[index].videoSrcType == m_session.viewSrcType) {
            identifiers.erase(identifiers.begin() + static_cast<std::ptrdiff_t>(index));
            views.erase(views.begin() + static_cast<std::ptrdiff_t>(index));
            break;
        }
    }
    // Example: granted [(a,1),(b,1)], shown (a,1), asking for (b,1). The copy drops (a,1) and
    // finds (b,1), so 0 is returned with no request, and viewUserId stays a.
    for (std::size_t index = 0; index < identifiers.size(); ++index) {
        if (identifiers[index] == identifier && views[index].videoSrcType == videoSrcType) {
            return 0;
        }
    }
    identifiers.push_back(identifier);
    views.push_back(avengine::AVRoomMulti::View{videoSrcType, 1});
    // The own picture comes from local capture, not from the room.
    if (identifier != m_session.userId) {
        // The request's answer is not checked; the session's view is updated either way.
        requestViews(identifiers, views);
    }
    m_session.viewUserId = identifier;
    m_session.viewSrcType = videoSrcType;
    return 0;
}

int SdkWrapper::changeRole(const std::string& role) {
    std::lock_guard<std::mutex> guard(m_stateLock);
    // It needs a room plus every control and manager. m_role changes when the library accepts the
    // request, without waiting for its completion.
    if (m_room == nullptr || !devicesReady()) {
        return 1;
    }
    // The outcome only matters to the service; nothing waits for it.
    const int result = m_room->changeRole(
        role, [](int, void*) {}, nullptr);
    if (result == 0) {
        m_role = role;
    }
    return result;
}

std::string SdkWrapper::currentRole() const {
    std::lock_guard<std::mutex> guard(m_stateLock);
    return m_role;
}

int SdkWrapper::testUplink(int durationMs) {
    // The role is read under the lock; the context check after it takes no lock.
    const std::string role = currentRole();
    if (m_context == nullptr) {
        return 1;
    }
    return m_context->testUplink(role, durationMs, &SdkWrapper::onUplinkTested, this);
}

void SdkWrapper::onUplinkTested(const avengine::AVContext::UplinkTestResult& result, void* data) {
    emit static_cast<SdkWrapper*>(data)->m_session.uplink_tested_back(result);
}

int SdkWrapper::selectSendingSource(int videoSrcType) {
    std::lock_guard<std::mutex> guard(m_stateLock);
    if (m_videoCtrl == nullptr) {
        return 1;
    }
    return m_videoCtrl->selectSendingSource(videoSrcType);
}

bool SdkWrapper::streamStats(avengine::AVStreamStats& stats) const {
    std::lock_guard<std::mutex> guard(m_stateLock);
    // The lock is held across getStreamStats, so this waits for any other holder of m_stateLock.
    return m_videoCtrl != nullptr && m_videoCtrl->getStreamStats(stats) == 0;
}

void SdkWrapper::setVideoItems(PaintedItem* paint, PaintedItem* previewCamera) {
    // Both are stores into atomics; a null item makes the frame handlers skip that target.
    m_paint = paint;
    m_previewCamera = previewCamera;
}

void SdkWrapper::setShownUserId(const std::string& identifier) {
    // handleRemoteFrame compares each remote frame's identifier with this value under the same
    // lock.
    std::lock_guard<std::mutex> guard(m_shownUserLock);
    m_shownUserId = identifier;
}
