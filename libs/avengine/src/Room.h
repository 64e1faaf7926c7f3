#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CallbackThread.h"
#include "RoomTransport.h"
#include "avengine/AVRoom.h"
#include "media/RemoteViews.h"

namespace avengine {

/// The multi-user room of one context. Transport changes update the endpoints at once and
/// reach the delegate through the callback thread, in the order they happened.
class Room final : public AVRoomMulti, public RoomTransport::Listener {
public:
    Room(CallbackThread& callbacks, std::unique_ptr<RoomTransport> transport,
         AVRoomMulti::Delegate* delegate, std::string identifier, const EnterParam& param);
    ~Room() override;

    /// Joins through the transport; returns 0 or an AVError. Called once, before the room is
    /// handed out.
    int join();
    /// Leaves; no delegate notification is queued after this returns.
    void leave();
    /// Announces the own member's media (from the device managers).
    void publish(MediaKind kind, bool on);
    /// Announces the own member's stream on the media server (empty: none).
    void setStream(const std::string& streamName);
    /// The own stream broke (AVError code) or was accepted again after that: the delegate's
    /// onRoomEvent with kRoomEventStreamLost or kRoomEventStreamBack, on the callback thread.
    /// Any thread; nothing is queued once leave() has begun.
    void notifyStreamLost(int error);
    void notifyStreamBack();
    /// Told each accepted role, on the thread that called changeRole (the own stream's encoder
    /// settings follow the role). Set once, before the room is handed out.
    void setRoleListener(std::function<void(const std::string& role)> listener);
    /// Plays the streams of the members that requestViewList names, from the media server's
    /// application at rtmpUrl, into `sink`. Called once, before join; without it views are
    /// only recorded. The sink is not called any more once leave() has returned.
    void playRemoteViews(std::string rtmpUrl, media::RemoteViews::Sink sink);

    Info getRoomInfo() const override;
    AVEndpoint* getEndpointById(const std::string& identifier) override;
    std::vector<std::string> getEndpointList() const override;
    int requestViewList(const std::vector<std::string>& identifiers, const std::vector<View>& views,
                        RequestViewListCallback callback, void* data) override;
    int changeRole(const std::string& role, ChangeRoleCallback callback, void* data) override;
    std::string getRole() const override;

    void onMemberEntered(const std::string& identifier, bool audio, bool camera,
                         bool screen) override;
    void onMemberLeft(const std::string& identifier) override;
    void onMemberMedia(const std::string& identifier, MediaKind kind, bool on) override;
    void onMemberStream(const std::string& identifier, const std::string& streamName) override;

private:
    class Endpoint;

    void notifyEndpoints(int eventId, std::vector<std::string> identifiers);
    void notifyRoomEvent(int type, int subtype);

    CallbackThread& m_callbacks;
    const std::unique_ptr<RoomTransport> m_transport;
    AVRoomMulti::Delegate* const m_delegate;
    const std::string m_identifier;
    const EnterParam m_param;
    uint32_t m_roomId = 0;
    std::atomic<bool> m_joined{false};

    mutable std::mutex m_mutex;
    /// Every member seen since entry; kept after a member leaves so pointers stay valid.
    std::map<std::string, std::unique_ptr<Endpoint>> m_endpoints;
    std::vector<std::string> m_order;
    std::vector<std::string> m_requestedIds;
    std::vector<View> m_requestedViews;
    std::string m_role;
    std::function<void(const std::string& role)> m_roleListener;
    std::unique_ptr<media::RemoteViews> m_players;
};

}  // namespace avengine
