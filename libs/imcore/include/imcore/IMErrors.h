#pragma once

namespace imcore {

/// Codes passed to every error callback of the library. 0 is never passed to an error callback.
/// Descriptions that come with them are English texts for logs; callers decide on the code.
enum IMErrorCode : int {
    kIMOk = 0,
    /// A request arrived before a successful `Login` (or after `Logout`).
    kIMErrNotLoggedIn = 6001,
    /// No answer from the server or the media service within the request timeout.
    kIMErrTimeout = 6002,
    /// The request was still in flight when its session logged out, was forced offline or the
    /// library shut down.
    kIMErrCancelled = 6003,
    /// An argument is missing or malformed (empty id, null text with a length, bad type).
    kIMErrInvalidParam = 6004,
    /// The server could not be reached, or the connection broke.
    kIMErrNetwork = 6005,
    /// The server refused the identifier and user signature.
    kIMErrAuthFailed = 6006,
    /// `Login` while a login of the same session is in progress or done.
    kIMErrAlreadyLoggedIn = 6007,
    /// The server answered with an error; the description carries its condition.
    kIMErrServer = 6008,
    /// `Init` has not been called on the manager.
    kIMErrNotInitialized = 6009,
    /// The group id names no existing group.
    kIMErrGroupNotFound = 6010,
    /// The media service failed or answered something that is not its contract.
    kIMErrMediaService = 6011,
    /// A group type other than "ChatRoom".
    kIMErrUnsupported = 6012,
    /// Joining a group that this session is already in.
    kIMErrAlreadyGroupMember = 10013,
};

}  // namespace imcore
