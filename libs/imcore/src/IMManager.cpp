/*
 * Holds the process-wide settings (env, mode, config), the three listener pointers and the single
 * IMClient, all under one mutex. Init builds the client from the set config, or from an INI file
 * chosen by env, and then applies the listeners stored so far. The setters store a listener and
 * forward it to a live client, so setters work before or after Init. Uninit detaches the client
 * under the lock and shuts its session down. Login and Logout forward to the client, or answer on
 * the engine's thread when there is none.
 */
#include "imcore/IMManager.h"

#include "Engine.h"
#include "IMClientAccess.h"
#include "Session.h"
#include "imcore/IMClient.h"
#include "imcore/IMErrors.h"

namespace imcore {

IMManager& IMManager::get() {
    // The engine must outlive the manager, whose destructor still needs it: construct it first.
    Engine::instance();
    // Created on first use, after the engine, so it is destroyed before the engine.
    static IMManager manager;
    return manager;
}

IMManager::IMManager() = default;

IMManager::~IMManager() {
    Uninit();
}

void IMManager::set_env(int env) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_env = env;
}

void IMManager::set_mode(int mode) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_mode = mode;
}

void IMManager::setConfig(const IMConfig& config) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_config = config;
    m_hasConfig = true;
}

int IMManager::Init() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Repeated Init with a live client returns kIMOk and ignores any newer config.
    if (m_client) {
        return kIMOk;
    }
    if (m_mode != 1) {
        // Any mode other than 1 is rejected, and no client is made.
        return kIMErrInvalidParam;
    }
    IMConfig config = m_config;
    if (!m_hasConfig) {
        config = IMConfig();
        // env 0 reads "imcore.ini" and env 2 reads "imcore-2.ini". loadIni's result is ignored, so
        // a missing file leaves the IMConfig defaults.
        config.loadIni(m_env == 0 ? "imcore.ini" : "imcore-" + std::to_string(m_env) + ".ini");
    }
    m_client = std::make_shared<IMClient>(config);
    if (m_messageCallBack != nullptr) {
        m_client->setMessageCallBack(m_messageCallBack);
    }
    if (m_forceOfflineCallBack != nullptr) {
        m_client->setForceOfflineCallBack(m_forceOfflineCallBack);
    }
    if (m_connectionCallBack != nullptr) {
        m_client->SetConnectionCallback(m_connectionCallBack);
    }
    return kIMOk;
}

void IMManager::Uninit() {
    std::shared_ptr<IMClient> client;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // After the swap, client() returns null; runSync below is called only after the mutex is
        // released.
        client.swap(m_client);
    }
    if (client) {
        // Shut the session down now even if someone still holds a copy of the client.
        std::shared_ptr<Session> session = IMClientAccess::session(*client);
        Engine::instance().runSync([session] { session->shutdown(); });
    }
}

std::shared_ptr<IMClient> IMManager::client() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_client;
}

void IMManager::SetMessageCallBack(IMMessageCallBack* cb) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messageCallBack = cb;
    if (m_client) {
        m_client->setMessageCallBack(cb);
    }
}

void IMManager::SetForceOfflineCallback(IMForceOfflineCallBack* cb) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_forceOfflineCallBack = cb;
    if (m_client) {
        m_client->setForceOfflineCallBack(cb);
    }
}

void IMManager::SetConnectionCallback(IMConnectionCallBack* cb) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connectionCallBack = cb;
    if (m_client) {
        m_client->SetConnectionCallback(cb);
    }
}

void IMManager::Login(int sdkAppId, const IMUser& user, const std::string& userSig,
                      IMCallBack* cb) {
    (void)sdkAppId;
    std::shared_ptr<IMClient> current = client();
    if (current) {
        current->login(user, userSig, cb);
        return;
    }
    Engine::instance().post([cb] {
        if (cb != nullptr) {
            cb->OnError(kIMErrNotInitialized, "Init has not been called");
        }
    });
}

void IMManager::Logout(IMCallBack* cb) {
    std::shared_ptr<IMClient> current = client();
    if (current) {
        current->logout(cb);
        return;
    }
    // Without a client, logout reports success, while Login reports kIMErrNotInitialized.
    Engine::instance().post([cb] {
        if (cb != nullptr) {
            cb->OnSuccess();
        }
    });
}

}  // namespace imcore
