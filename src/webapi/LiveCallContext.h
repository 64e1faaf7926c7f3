#pragma once

#include <string>

class CUserInfo;
class RequestAbort;

/// What the requests of a running broadcast need to know about it, copied out of the session
/// store, so that they can run on another thread than the one that owns the store (the session
/// store's fields belong to the GUI thread).
///
/// A plain value: copy it freely between threads. The abort, when set, is not owned and must
/// outlive every request made with the context.
struct LiveCallContext {
    /// Copies the broadcast's fields out of `session`; no abort. Call on the session's thread.
    static LiveCallContext of(const CUserInfo& session);

    std::string apiBaseUrl;
    std::string liveId;
    std::string clientVersion;
    /// The teacher's nickname, which the heartbeat carries as its token.
    std::string nickName;
    /// Gives up the context's requests from another thread; null: they run to their end.
    RequestAbort* abort = nullptr;
};
