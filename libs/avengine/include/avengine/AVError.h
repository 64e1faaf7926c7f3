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
    /// A view request names an identifier that is not in the room.
    kErrEndpointNotFound = 1201,
    /// No device with this id is known to the manager.
    kErrDeviceNotFound = 1301,
    /// The backend could not open the device (hardware gone, server stopped, busy).
    kErrDeviceFailed = 1302,
    /// The device cannot do what was asked (input selection of an output device and the like).
    kErrDeviceNotSupported = 1303,
};

}  // namespace avengine
