#pragma once

#include <memory>
#include <string>
#include <vector>

#include "imcore/IMCallBack.h"
#include "imcore/IMConfig.h"
#include "imcore/IMExport.h"
#include "imcore/IMMessage.h"
#include "imcore/IMUser.h"

namespace imcore {

class Session;

/// One IM session: one account logged in to the server over one connection.
///
/// `IMManager` owns the session that the plain functions act on; programs that need more than
/// one account at a time (tests, services relaying into groups) create further clients.
///
/// Threads: every method may be called from any thread and returns at once; the work runs on
/// the library's one thread, which also calls every callback. Each request answers exactly once
/// through its callback, with `kIMErrNotLoggedIn` before a successful login, `kIMErrTimeout`
/// when the server stays silent for the configured time, and `kIMErrCancelled` when the
/// session logs out or is destroyed first.
///
/// Ownership: callbacks are not owned; each must stay alive until it has been answered (the
/// message and force-offline callbacks until they are replaced or the client is destroyed).
/// Destroying the client answers its pending requests, disconnects and waits until the library
/// thread no longer touches it; it must not be destroyed from inside one of its own callbacks.
class IMCORE_API IMClient {
public:
    explicit IMClient(const IMConfig& config = IMConfig());
    ~IMClient();
    IMClient(const IMClient&) = delete;
    IMClient& operator=(const IMClient&) = delete;

    /// Connects as `user.identifier` with `userSig` as the credential. Fails with
    /// `kIMErrAuthFailed` when the server refuses them, `kIMErrNetwork` when it cannot be
    /// reached and `kIMErrAlreadyLoggedIn` when this session is logging in or logged in.
    void login(const IMUser& user, const std::string& userSig, IMCallBack* cb);
    /// Leaves the groups and disconnects; pending requests fail with `kIMErrCancelled`.
    /// Succeeds also when the session was not logged in.
    void logout(IMCallBack* cb);

    void setMessageCallBack(IMMessageCallBack* cb);
    void setForceOfflineCallBack(IMForceOfflineCallBack* cb);
    /// Told of each lost connection and of its return; null stops telling.
    void SetConnectionCallback(IMConnectionCallBack* cb);

    /// Creates a persistent group of `type` "ChatRoom" named `name`, with this session in it as
    /// owner, and answers its new id. `members` are made members of it.
    void createGroup(const std::string& type, const std::vector<std::string>& members,
                     const std::string& name, IMValueCallBack<std::string>* cb);
    /// Makes `members` members of the group `groupId`, which only its owner and admins may do
    /// (`kIMErrServer` otherwise). The session need not be in the group.
    void addGroupMembers(const std::string& groupId, const std::vector<std::string>& members,
                         IMCallBack* cb);
    /// Enters the group `groupId`; `kIMErrAlreadyGroupMember` when this session is in it already,
    /// `kIMErrGroupNotFound` when no such group exists, `kIMErrServer` ("registration-required")
    /// when the account is not a member of it.
    void applyJoinGroup(const std::string& groupId, const std::string& hello, IMCallBack* cb);
    /// Sends `msg` to a group this session is in; every member, this session included, receives
    /// it through its message callback.
    void sendGroupMessage(const std::string& groupId, const IMMessage& msg, IMCallBack* cb);

    void setNickName(const std::string& nickName, IMCallBack* cb);
    void setFaceUrl(const std::string& faceUrl, IMCallBack* cb);
    /// Reads the profile of any account; an account without a profile answers empty texts.
    void getProfile(const std::string& identifier, IMValueCallBack<IMProfile>* cb);

    /// Identifier of the logged-in account; empty when not logged in. Any thread.
    std::string identifier() const;
    /// True between a successful login and logout or forced offline, also while the library
    /// reconnects after a lost connection. Any thread.
    bool isLoggedIn() const;

private:
    friend struct IMClientAccess;
    std::shared_ptr<Session> m_session;
};

}  // namespace imcore
