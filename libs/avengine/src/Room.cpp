/*
 * Room is one room entry. It joins and leaves through a RoomTransport, records the members that
 * the transport reports as Endpoint objects, and passes member streams and view requests to the
 * remote view players once playRemoteViews has made them. Endpoint records are never erased: a
 * member who leaves is only marked absent, so pointers from getEndpointById stay valid and a
 * returning member keeps its place in m_order. Delegate calls and client callbacks are never made
 * inline; they are posted to the callback thread in the order the changes happen. m_mutex guards
 * the endpoint map, the order, the requested views and the role.
 */
#include "Room.h"

#include <algorithm>

#include "avengine/AVError.h"
#include "avengine/VideoFrame.h"

namespace avengine {

// The flags are atomics because they are written under m_mutex but read through the public
// AVEndpoint getters without it.
class Room::Endpoint final : public AVEndpoint {
public:
    explicit Endpoint(std::string identifier) : m_identifier(std::move(identifier)) {}
    ~Endpoint() override = default;

    std::string getId() const override { return m_identifier; }
    bool hasAudio() const override { return audio; }
    bool hasCameraVideo() const override { return camera; }
    bool hasScreenVideo() const override { return screen; }

    // Set false when the member leaves; the record itself stays.
    std::atomic<bool> present{true};
    std::atomic<bool> audio{false};
    std::atomic<bool> camera{false};
    std::atomic<bool> screen{false};

private:
    const std::string m_identifier;
};

namespace {
bool isKnownRole(const std::string& role) {
    return role == "SD" || role == "HD" || role == "SD169" || role == "HD169";
}
}  // namespace

// An unknown controlRole falls back to "SD" here, whereas changeRole refuses one.
Room::Room(CallbackThread& callbacks, std::unique_ptr<RoomTransport> transport,
           AVRoomMulti::Delegate* delegate, std::string identifier, const EnterParam& param)
    : m_callbacks(callbacks),
      m_transport(std::move(transport)),
      m_delegate(delegate),
      m_identifier(std::move(identifier)),
      m_param(param),
      m_role(isKnownRole(param.controlRole) ? param.controlRole : "SD") {}

// Leaving from the destructor leaves the transport and stops the players even if the client never
// called leave.
Room::~Room() {
    leave();
}

int Room::join() {
    const int result =
        m_transport->join(m_param.relationId, m_param.createRoom, m_identifier, this, m_roomId);
    // m_joined is true only on kOk; until then notifyRoomEvent drops every room event.
    m_joined = result == kOk;
    return result;
}

void Room::leave() {
    // The exchange leaves the transport once, even though the destructor calls leave again; the
    // players are stopped on every call.
    if (m_joined.exchange(false)) {
        m_transport->leave();
    }
    if (m_players) {
        m_players->stopAll();
    }
}

void Room::publish(MediaKind kind, bool on) {
    m_transport->publish(kind, on);
}

void Room::setStream(const std::string& streamName) {
    m_transport->setStream(streamName);
}

void Room::notifyStreamLost(int error) {
    notifyRoomEvent(kRoomEventStreamLost, error);
}

void Room::notifyStreamBack() {
    notifyRoomEvent(kRoomEventStreamBack, 0);
}

void Room::setRoleListener(std::function<void(const std::string& role)> listener) {
    m_roleListener = std::move(listener);
}

void Room::playRemoteViews(std::string rtmpUrl, media::RemoteViews::Sink sink) {
    // This replaces any earlier players; later view, stream and member-left calls go to the new
    // ones.
    m_players = media::createRemoteViews(std::move(rtmpUrl), std::move(sink));
}

AVRoom::Info Room::getRoomInfo() const {
    Info info;
    info.roomId = m_roomId;
    info.relationId = m_param.relationId;
    info.roomType = m_param.roomType;
    return info;
}

AVEndpoint* Room::getEndpointById(const std::string& identifier) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_endpoints.find(identifier);
    if (found == m_endpoints.end() || !found->second->present) {
        return nullptr;
    }
    return found->second.get();
}

std::vector<std::string> Room::getEndpointList() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> list;
    // The own member comes first if known, then the others in first-entry order, with absent ones
    // skipped. Example: with order B, self, C and C gone, the list is self, B.
    if (m_endpoints.count(m_identifier)) {
        list.push_back(m_identifier);
    }
    for (const std::string& identifier : m_order) {
        if (identifier != m_identifier && m_endpoints.at(identifier)->present) {
            list.push_back(identifier);
        }
    }
    return list;
}

int Room::requestViewList(const std::vector<std::string>& identifiers,
                          const std::vector<View>& views, RequestViewListCallback callback,
                          void* data) {
    // Views pair with identifiers by index, so the counts must match and at least one is needed.
    if (identifiers.empty() || identifiers.size() != views.size()) {
        return kErrInvalidArgument;
    }
    for (const View& view : views) {
        if (view.videoSrcType != kVideoSrcTypeCamera && view.videoSrcType != kVideoSrcTypeScreen) {
            return kErrInvalidArgument;
        }
    }
    int result = kOk;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // An unknown or absent member fails the whole request: nothing is stored or sent to the
        // players, and the failure reaches the client only as the callback's result, while the
        // call itself returns kOk.
        for (const std::string& identifier : identifiers) {
            auto found = m_endpoints.find(identifier);
            if (found == m_endpoints.end() || !found->second->present) {
                result = kErrEndpointNotFound;
            }
        }
        if (result == kOk) {
            m_requestedIds = identifiers;
            m_requestedViews = views;
        }
    }
    if (result == kOk && m_players) {
        std::vector<std::pair<std::string, int>> requested;
        for (size_t i = 0; i < identifiers.size(); ++i) {
            requested.emplace_back(identifiers[i], views[i].videoSrcType);
        }
        m_players->setViews(requested);
    }
    if (callback) {
        // The callback gets copies of both lists and runs on the callback thread, never inside
        // this call.
        m_callbacks.post([callback, identifiers, views, result, data] {
            callback(identifiers, views, result, data);
        });
    }
    return kOk;
}

int Room::changeRole(const std::string& role, ChangeRoleCallback callback, void* data) {
    if (!isKnownRole(role)) {
        return kErrInvalidArgument;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The role is stored before the listener runs, so getRole called from the listener already
        // returns the new one.
        m_role = role;
    }
    if (m_roleListener) {
        m_roleListener(role);
    }
    if (callback) {
        // The callback always reports kOk, since an unknown role has already been refused above.
        m_callbacks.post([callback, data] { callback(kOk, data); });
    }
    return kOk;
}

std::string Room::getRole() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_role;
}

void Room::onMemberEntered(const std::string& identifier, bool audio, bool camera, bool screen) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // operator[] makes an empty slot for a new identifier, which is filled and appended to
        // m_order only then; a re-entering member keeps its first position.
        auto& endpoint = m_endpoints[identifier];
        if (!endpoint) {
            endpoint = std::make_unique<Endpoint>(identifier);
            m_order.push_back(identifier);
        }
        endpoint->present = true;
        endpoint->audio = audio;
        endpoint->camera = camera;
        endpoint->screen = screen;
    }
    // Each event is a separate post, so the delegate sees Entered before the media events.
    // Example: a member entering with audio and camera gives Entered, AudioOn, CameraVideoOn.
    notifyEndpoints(kEndpointEntered, {identifier});
    if (audio) {
        notifyEndpoints(kEndpointAudioOn, {identifier});
    }
    if (camera) {
        notifyEndpoints(kEndpointCameraVideoOn, {identifier});
    }
    if (screen) {
        notifyEndpoints(kEndpointScreenVideoOn, {identifier});
    }
}

void Room::onMemberLeft(const std::string& identifier) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto found = m_endpoints.find(identifier);
        // A member never entered is ignored: no players call and no event.
        if (found == m_endpoints.end()) {
            return;
        }
        Endpoint& endpoint = *found->second;
        endpoint.present = false;
        endpoint.audio = false;
        endpoint.camera = false;
        endpoint.screen = false;
    }
    // The players are told before the Left event is posted to the delegate.
    if (m_players) {
        m_players->memberLeft(identifier);
    }
    notifyEndpoints(kEndpointLeft, {identifier});
}

void Room::onMemberStream(const std::string& identifier, const std::string& streamName) {
    // The own member's picture is shown from its capture, never played back from the server.
    if (m_players && identifier != m_identifier) {
        m_players->setStream(identifier, streamName);
    }
}

void Room::onMemberMedia(const std::string& identifier, MediaKind kind, bool on) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto found = m_endpoints.find(identifier);
        // A report for a member who never entered is dropped; one who has left still has a record,
        // so it is updated and notified.
        if (found == m_endpoints.end()) {
            return;
        }
        Endpoint& endpoint = *found->second;
        (kind == MediaKind::Audio    ? endpoint.audio
         : kind == MediaKind::Camera ? endpoint.camera
                                     : endpoint.screen) = on;
    }
    switch (kind) {
        case MediaKind::Audio:
            notifyEndpoints(on ? kEndpointAudioOn : kEndpointAudioOff, {identifier});
            break;
        case MediaKind::Camera:
            notifyEndpoints(on ? kEndpointCameraVideoOn : kEndpointCameraVideoOff, {identifier});
            break;
        case MediaKind::Screen:
            notifyEndpoints(on ? kEndpointScreenVideoOn : kEndpointScreenVideoOff, {identifier});
            break;
    }
}

void Room::notifyEndpoints(int eventId, std::vector<std::string> identifiers) {
    AVRoomMulti::Delegate* delegate = m_delegate;
    // In receive mode 1 other members' camera video is offered as soon as it starts.
    const bool offerCamera = eventId == kEndpointCameraVideoOn && m_param.videoRecvMode == 1 &&
                             identifiers != std::vector<std::string>{m_identifier};
    // Both delegate calls run in one task, so the camera offer always follows its update event
    // directly. Only a list equal to the own identifier alone is excluded from the offer.
    m_callbacks.post([delegate, eventId, identifiers, offerCamera] {
        delegate->onEndpointsUpdated(eventId, identifiers);
        if (offerCamera) {
            delegate->onCameraVideoAvailable(identifiers);
        }
    });
}

void Room::notifyRoomEvent(int type, int subtype) {
    // Room events are dropped before join succeeds and after leave; a stream loss carries its
    // error as the subtype, and a stream's return carries 0.
    if (!m_joined) {
        return;
    }
    AVRoomMulti::Delegate* delegate = m_delegate;
    m_callbacks.post([delegate, type, subtype] { delegate->onRoomEvent(type, subtype, nullptr); });
}

}  // namespace avengine
