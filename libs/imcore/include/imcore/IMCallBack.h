#pragma once

#include <string>

namespace imcore {

/// Result of a request without a value. Exactly one of the two operations is called once per
/// request, on the library's thread. The library does not own the object: it must stay alive
/// until it has been called. Both operations do nothing by default.
class IMCallBack {
public:
    virtual ~IMCallBack() = default;
    virtual void OnSuccess() {}
    /// `code` is one of `IMErrorCode`; `desc` is an English text for logs.
    virtual void OnError(int code, const std::string& desc) {
        (void)code;
        (void)desc;
    }
};

/// Result of a request that yields a value; same contract as `IMCallBack`.
template <typename T>
class IMValueCallBack {
public:
    virtual ~IMValueCallBack() = default;
    virtual void OnSuccess(const T& value) { (void)value; }
    virtual void OnError(int code, const std::string& desc) {
        (void)code;
        (void)desc;
    }
};

/// Told when the server ended the session because the same account logged in elsewhere. Called
/// on the library's thread; the session is logged out by then. Not owned by the library.
class IMForceOfflineCallBack {
public:
    virtual ~IMForceOfflineCallBack() = default;
    virtual void OnForceOffline() {}
};

/// Told when the session's connection is lost and when it is back. Called on the library's
/// thread; not owned by the library; must outlive the session or be replaced by null first.
class IMConnectionCallBack {
public:
    virtual ~IMConnectionCallBack() = default;
    /// The connection broke (not a forced offline); the library is reconnecting by itself.
    /// `code` is kIMErrNetwork; `desc` an English text for logs.
    virtual void OnConnectionLost(int code, const std::string& desc) {
        (void)code;
        (void)desc;
    }
    /// Connected again with every group rejoined; messages missed meanwhile follow once each
    /// through the message callback.
    virtual void OnConnectionBack() {}
};

}  // namespace imcore
