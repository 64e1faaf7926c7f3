#pragma once

namespace avengine {

/// Result codes of the library. 0 is success; every call that returns a code and every
/// completion callback uses this table.
enum AVError : int {
    kOk = 0,
    /// The operation has already been done: the context is started, the room is entered.
    kErrAlreadyDone = 1001,
    /// The same kind of operation is still in progress (start, enter or exit not completed).
    kErrBusy = 1002,
    /// The context has not been started (or its start has not completed).
    kErrNotStarted = 1003,
    /// An argument is out of range, empty or malformed.
    kErrInvalidArgument = 1004,
    /// The call needs a room and there is none.
    kErrNotInRoom = 1005,
    /// The room's server could not be reached, did not answer in time, or ended the
    /// connection.
    kErrRoomServer = 1101,
    /// The room's server refused the identifier and user signature.
    kErrRoomLoginRefused = 1102,
    /// A view request names an identifier that is not in the room.
    kErrEndpointNotFound = 1201,
    /// No device with this id is known to the manager.
    kErrDeviceNotFound = 1301,
    /// The backend could not open the device (hardware gone, server stopped).
    kErrDeviceFailed = 1302,
    /// The device cannot do what was asked (input selection of an output device and the like).
    kErrDeviceNotSupported = 1303,
    /// Another program holds the device (a camera that is already capturing elsewhere).
    kErrDeviceBusy = 1304,
    /// The platform refused to issue a stream key (wrong or outdated user signature); the
    /// stream statistics' text carries the platform's code.
    kErrMediaKeyRefused = 1401,
    /// The platform's media service could not be reached or did not answer with a key.
    kErrMediaServiceFailed = 1402,
    /// The media server could not be reached.
    kErrMediaServerUnreachable = 1403,
    /// The media server refused the stream (its key was not accepted).
    kErrMediaServerRefused = 1404,
    /// The connection to the media server broke or stalled while publishing.
    kErrMediaConnectionLost = 1405,
    /// The encoder could not be opened or failed.
    kErrMediaEncoderFailed = 1406,
    /// The volume of a local recording has less free space than the recording needs.
    kErrRecordingDiskFull = 1501,
    /// A local recording's file could not be created or written.
    kErrRecordingFailed = 1502,
};

}  // namespace avengine
