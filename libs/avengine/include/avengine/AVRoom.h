#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace avengine {

/// Endpoint event ids passed to AVRoomMulti::Delegate::onEndpointsUpdated.
enum EndpointEvent : int {
    kEndpointEntered = 1,
    kEndpointLeft = 2,
    kEndpointCameraVideoOn = 3,
    kEndpointCameraVideoOff = 4,
    kEndpointAudioOn = 5,
    kEndpointAudioOff = 6,
    kEndpointScreenVideoOn = 7,
    kEndpointScreenVideoOff = 8,
};

/// A room member as the room currently sees it.
///
/// Endpoints are owned by the room and stay valid until the room is exited; the flags are
/// read atomically and may change at any time on library threads.
class AVEndpoint {
public:
    virtual std::string getId() const = 0;
    virtual bool hasAudio() const = 0;
    virtual bool hasCameraVideo() const = 0;
    virtual bool hasScreenVideo() const = 0;

protected:
    virtual ~AVEndpoint() = default;
};

/// Common part of every room.
class AVRoom {
public:
    /// Receiver of the room's notifications. Every function is called on a library thread,
    /// never while the library holds a lock the delegate could need, and never concurrently
    /// with another call to the same delegate. The delegate must outlive the room (until
    /// onExitRoomComplete has returned).
    class Delegate {
    public:
        virtual ~Delegate() = default;
        /// Exactly once per enterRoom call that returned 0.
        virtual void onEnterRoomComplete(int result) = 0;
        /// Exactly once per exitRoom call that returned 0. After it the room, its endpoints
        /// and both device managers are gone.
        virtual void onExitRoomComplete() = 0;
        /// The connection to the room was lost (reason is an AVError code). The room stays
        /// until exitRoom.
        virtual void onRoomDisconnected(int reason) { (void)reason; }
    };

    /// Information about the room, fixed from entry to exit.
    struct Info {
        /// Process-unique number of this room entry.
        uint32_t roomId = 0;
        /// The relation id passed at entry.
        uint32_t relationId = 0;
        /// The room type passed at entry.
        int roomType = 0;
    };

    virtual Info getRoomInfo() const = 0;

protected:
    virtual ~AVRoom() = default;
};

/// The multi-user room. Owned by the context; valid from the enter-room completion with 0 up
/// to the exit-room completion. All functions may be called from any thread.
class AVRoomMulti : public AVRoom {
public:
    class Delegate : public AVRoom::Delegate {
    public:
        /// Members changed: eventId is an EndpointEvent, identifiers the members concerned.
        virtual void onEndpointsUpdated(int eventId,
                                        const std::vector<std::string>& identifiers) = 0;
        /// The room's privileges of the own member changed.
        virtual void onPrivilegeChanged(uint64_t authBits) { (void)authBits; }
        /// Members whose camera video can now be received.
        virtual void onCameraVideoAvailable(const std::vector<std::string>& identifiers) = 0;
        /// Other room-level notifications (device list changes, the own stream's link); type
        /// is a RoomEvent value. Called on the context's callback thread, in order.
        virtual void onRoomEvent(int type, int subtype, void* data) {
            (void)type;
            (void)subtype;
            (void)data;
        }
    };

    /// Values of Delegate::onRoomEvent's type.
    enum RoomEvent : int {
        /// The set of audio devices changed (subtype unused, data null).
        kRoomEventAudioDevicesChanged = 1,
        /// The own member's published stream broke after the media server had accepted it
        /// (subtype: the AVError code of the failure, data null). The library keeps connecting
        /// again by itself; told once per loss, however many attempts fail meanwhile.
        kRoomEventStreamLost = 2,
        /// The media server accepted the own stream again after kRoomEventStreamLost (subtype
        /// 0, data null). Told once per return; the first acceptance of a stream is not one.
        kRoomEventStreamBack = 3,
    };

    /// How to enter the room.
    struct EnterParam {
        /// 2: multi-user room; no other type exists.
        int roomType = 2;
        /// The room to enter: every client that enters with the same relation id meets the
        /// same room.
        uint32_t relationId = 0;
        /// Privilege bits of the own member.
        uint64_t authBits = ~uint64_t(0);
        /// Opaque authorisation data for a service that checks privileges; unused locally.
        std::string authBuffer;
        /// Initial quality role (see changeRole); empty leaves the default "SD".
        std::string controlRole;
        /// Audio category: 1 is the broadcast category, the only one supported.
        int audioCategory = 1;
        /// Create the room when it does not exist; otherwise entering a new room fails.
        bool createRoom = true;
        /// Video receive mode: 0 manual (views must be requested), 1 receive the members'
        /// camera video as soon as it is available.
        int videoRecvMode = 0;
    };

    /// A wanted video of one member.
    struct View {
        /// kVideoSrcTypeCamera or kVideoSrcTypeScreen.
        int videoSrcType = 1;
        /// 0 small, 1 large.
        int sizeType = 1;
    };

    /// Called once on a library thread with the lists that were requested and the result.
    using RequestViewListCallback = void (*)(const std::vector<std::string>& identifiers,
                                             const std::vector<View>& views, int result,
                                             void* data);
    /// Called once on a library thread with the result of a role change.
    using ChangeRoleCallback = void (*)(int result, void* data);

    /// Looks a member up; null when the member is not in the room.
    virtual AVEndpoint* getEndpointById(const std::string& identifier) = 0;
    /// Identifiers of all members in the room, the own member first.
    virtual std::vector<std::string> getEndpointList() const = 0;

    /// Replaces the requested views. Returns kErrInvalidArgument (and calls nothing) for an
    /// empty or uneven pair of lists; otherwise 0 and the callback follows exactly once.
    virtual int requestViewList(const std::vector<std::string>& identifiers,
                                const std::vector<View>& views, RequestViewListCallback callback,
                                void* data) = 0;
    /// Switches the quality role ("SD", "HD", "SD169", "HD169"). Returns kErrInvalidArgument
    /// for an unknown role, else 0 and the callback (if any) follows exactly once.
    virtual int changeRole(const std::string& role, ChangeRoleCallback callback, void* data) = 0;
    /// The current quality role.
    virtual std::string getRole() const = 0;
};

}  // namespace avengine
