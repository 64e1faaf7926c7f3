#pragma once

#include <string>

#include "avengine/AVControl.h"
#include "avengine/AVDeviceMgr.h"
#include "avengine/AVRoom.h"

namespace avengine {

/// The library's root object: made by AVAPI_CreateContext, destroyed by
/// AVAPI_DestroyContext. All functions may be called from any thread; completions arrive on
/// the context's own callback thread, one at a time, in the order the operations finished.
class AVContext {
public:
    /// Who is using the library.
    struct Config {
        /// The service application's numeric id.
        int sdkAppId = 0;
        /// The account type of the service application, as text.
        std::string accountType;
        /// The application id as text.
        std::string appIdText;
        /// The own member's identifier in every room (the user id).
        std::string identifier;
        /// The user signature that the IM login was given: the credential with which the
        /// library signs in to the room's servers and asks for its stream key. A secret: the
        /// library never logs it.
        std::string userSig;
    };

    /// Called exactly once per start call that returned 0.
    using StartCompleteCallback = void (*)(int result, void* data);

    /// Starts the context: after a completion with 0 the audio and video controls exist.
    /// Returns kErrAlreadyDone when started, kErrBusy while a start is pending, else 0.
    virtual int start(StartCompleteCallback callback, void* data) = 0;

    /// Enters a room. Returns kErrNotStarted, kErrBusy (entry or exit pending),
    /// kErrAlreadyDone (in a room), kErrInvalidArgument (null delegate, room type not 2),
    /// else 0 and delegate->onEnterRoomComplete follows exactly once. After a completion with
    /// 0 the room and both device managers exist.
    virtual int enterRoom(AVRoomMulti::Delegate* delegate,
                          const AVRoomMulti::EnterParam& param) = 0;
    /// Leaves the room: closes every open device (their operation callbacks are not called),
    /// then delegate->onExitRoomComplete follows exactly once. Returns kErrNotInRoom or
    /// kErrBusy without a completion, else 0.
    virtual int exitRoom() = 0;

    /// The room, or null outside a room.
    virtual AVRoomMulti* getRoom() = 0;
    /// The controls, or null before the start completion.
    virtual AVAudioCtrl* getAudioCtrl() = 0;
    virtual AVVideoCtrl* getVideoCtrl() = 0;
    /// The device managers, or null outside a room.
    virtual AVAudioDeviceMgr* getAudioDeviceMgr() = 0;
    virtual AVVideoDeviceMgr* getVideoDeviceMgr() = 0;

    /// What a test of the link to the media server measured.
    struct UplinkTestResult {
        /// 0 when the media server took the test stream; otherwise kErrMediaServerUnreachable,
        /// kErrMediaServerRefused, kErrMediaConnectionLost, kErrMediaKeyRefused or
        /// kErrMediaServiceFailed (measuredKbps is then 0).
        int result = 0;
        /// Bits per second the media server took during the test, in kbit/s.
        int measuredKbps = 0;
        /// What a broadcast in the role sends (picture and sound), in kbit/s.
        int neededKbps = 0;
    };
    /// Called exactly once per testUplink call that returned 0, on the callback thread.
    using UplinkTestCallback = void (*)(const UplinkTestResult& result, void* data);

    /// Measures the upload to the media server: publishes a test stream under the room's own
    /// stream key, which no viewer can play and nothing records or relays, as fast as the link
    /// takes it for `durationMs`, and compares the rate with what the quality role ("SD", "HD",
    /// "SD169", "HD169") needs. Does not disturb a published stream. Returns kErrNotInRoom,
    /// kErrBusy (a test is running), kErrInvalidArgument (unknown role, duration outside
    /// 500..10000 ms), else 0 and the callback follows. A key the platform refuses or cannot
    /// give completes with kErrMediaKeyRefused or kErrMediaServiceFailed. exitRoom and the
    /// context's destruction end a running test at once; it completes with kErrNotInRoom
    /// (before the exit's completion, or before the destruction returns).
    virtual int testUplink(const std::string& role, int durationMs, UplinkTestCallback callback,
                           void* data) = 0;

    /// The configuration the context was created with.
    virtual Config getConfig() const = 0;

protected:
    virtual ~AVContext() = default;
};

}  // namespace avengine
