#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "imcore/IMCallBack.h"
#include "imcore/IMConfig.h"
#include "imcore/IMExport.h"
#include "imcore/IMMessage.h"
#include "imcore/IMUser.h"

namespace imcore {

class IMClient;

/// The process-wide IM session used by the plain functions and by `IMIntManager`.
///
/// Order of use: `set_env`, `set_mode`, `Init`, `SetMessageCallBack`, `Login`,
/// `SetForceOfflineCallback`; at the end `Logout`. `Uninit` (also run when the process ends)
/// answers everything still in flight with `kIMErrCancelled` and disconnects.
///
/// Threads and ownership as for `IMClient`: any thread, answers on the library's thread,
/// callbacks not owned. Every method returns at once.
class IMCORE_API IMManager {
public:
    static IMManager& get();

    /// 0 selects "imcore.ini", any other value n selects "imcore-n.ini", both read from the
    /// current working directory by `Init`. Takes effect at the next `Init`.
    void set_env(int env);
    /// 1 delivers every callback on the library's thread, the one mode there is; `Init` refuses
    /// any other value with `kIMErrInvalidParam`.
    void set_mode(int mode);
    /// Reads the configuration (unless `setConfig` gave one) and prepares the session. Returns
    /// 0 or an `IMErrorCode`. Calling it again after `Uninit` starts afresh; calling it while
    /// initialised changes nothing and returns 0.
    int Init();
    /// Ends the session: pending requests fail with `kIMErrCancelled`, the connection closes.
    /// Returns when the library thread no longer touches the session. Must not be called from a
    /// callback of the library.
    void Uninit();

    /// Uses `config` instead of reading a file at the next `Init`; for tests and embedding.
    void setConfig(const IMConfig& config);

    void SetMessageCallBack(IMMessageCallBack* cb);
    /// `sdkAppId` is accepted for compatibility and not checked; `user.identifier` and `userSig`
    /// are the credentials. Without `Init` the callback fails with `kIMErrNotInitialized`.
    void Login(int sdkAppId, const IMUser& user, const std::string& userSig, IMCallBack* cb);
    void SetForceOfflineCallback(IMForceOfflineCallBack* cb);
    /// Told of each lost connection and of its return (see `IMConnectionCallBack`).
    void SetConnectionCallback(IMConnectionCallBack* cb);
    void Logout(IMCallBack* cb);

    /// The session of the manager; null before `Init` and after `Uninit`. After `Uninit` a
    /// copy still held answers every request with `kIMErrNotLoggedIn`.
    std::shared_ptr<IMClient> client() const;

private:
    IMManager();
    ~IMManager();

    mutable std::mutex m_mutex;
    int m_env = 0;
    int m_mode = 1;
    bool m_hasConfig = false;
    IMConfig m_config;
    IMMessageCallBack* m_messageCallBack = nullptr;
    IMForceOfflineCallBack* m_forceOfflineCallBack = nullptr;
    IMConnectionCallBack* m_connectionCallBack = nullptr;
    std::shared_ptr<IMClient> m_client;
};

}  // namespace imcore
