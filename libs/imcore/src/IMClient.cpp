/*
 * Wraps a shared Session behind the public client so that the Session is used only from the
 * engine's thread. Each request method copies its arguments into a task posted to the Engine, and
 * the Session answers there. succeedTo and failTo turn the caller's callback object into the plain
 * functions the Session takes, and they skip a null callback. Every task captures the shared_ptr
 * to the Session, so a queued task keeps it alive after the client is gone. Only identifier and
 * isLoggedIn read the Session directly on the caller's thread.
 */
#include "imcore/IMClient.h"

#include "Engine.h"
#include "Session.h"

namespace imcore {

namespace {

// Adapts the library's success and failure functions to a caller's callback object.
Session::Fail failTo(IMCallBack* cb) {
    // The returned function keeps the raw pointer, so the callback object has to stay alive until
    // the session answers.
    return [cb](int code, const std::string& desc) {
        if (cb != nullptr) {
            cb->OnError(code, desc);
        }
    };
}

template <typename T>
Session::Fail failTo(IMValueCallBack<T>* cb) {
    return [cb](int code, const std::string& desc) {
        if (cb != nullptr) {
            cb->OnError(code, desc);
        }
    };
}

Session::Done succeedTo(IMCallBack* cb) {
    return [cb] {
        if (cb != nullptr) {
            cb->OnSuccess();
        }
    };
}

template <typename T>
std::function<void(const T&)> succeedTo(IMValueCallBack<T>* cb) {
    return [cb](const T& value) {
        if (cb != nullptr) {
            cb->OnSuccess(value);
        }
    };
}

}  // namespace

IMClient::IMClient(const IMConfig& config) : m_session(std::make_shared<Session>(config)) {}

IMClient::~IMClient() {
    // The lambda owns its own reference to the session, so shutdown runs even if the client's
    // member is already being destroyed.
    std::shared_ptr<Session> session = m_session;
    Engine::instance().runSync([session] { session->shutdown(); });
}

void IMClient::login(const IMUser& user, const std::string& userSig, IMCallBack* cb) {
    // Arguments are captured by value because the task runs later, when the caller's references
    // may no longer be valid.
    Engine::instance().post([session = m_session, user, userSig, cb] {
        session->login(user, userSig, succeedTo(cb), failTo(cb));
    });
}

void IMClient::logout(IMCallBack* cb) {
    // Only a success function is passed, so this path never reaches cb->OnError.
    Engine::instance().post([session = m_session, cb] { session->logout(succeedTo(cb)); });
}

void IMClient::setMessageCallBack(IMMessageCallBack* cb) {
    Engine::instance().post([session = m_session, cb] { session->setMessageCallBack(cb); });
}

void IMClient::setForceOfflineCallBack(IMForceOfflineCallBack* cb) {
    Engine::instance().post([session = m_session, cb] { session->setForceOfflineCallBack(cb); });
}

void IMClient::SetConnectionCallback(IMConnectionCallBack* cb) {
    Engine::instance().post([session = m_session, cb] { session->setConnectionCallBack(cb); });
}

void IMClient::createGroup(const std::string& type, const std::vector<std::string>& members,
                           const std::string& name, IMValueCallBack<std::string>* cb) {
    Engine::instance().post([session = m_session, type, members, name, cb] {
        session->createGroup(type, members, name, succeedTo(cb), failTo(cb));
    });
}

void IMClient::addGroupMembers(const std::string& groupId, const std::vector<std::string>& members,
                               IMCallBack* cb) {
    Engine::instance().post([session = m_session, groupId, members, cb] {
        session->addGroupMembers(groupId, members, succeedTo(cb), failTo(cb));
    });
}

void IMClient::applyJoinGroup(const std::string& groupId, const std::string& hello,
                              IMCallBack* cb) {
    Engine::instance().post([session = m_session, groupId, hello, cb] {
        session->applyJoinGroup(groupId, hello, succeedTo(cb), failTo(cb));
    });
}

void IMClient::sendGroupMessage(const std::string& groupId, const IMMessage& msg, IMCallBack* cb) {
    Engine::instance().post([session = m_session, groupId, msg, cb] {
        session->sendGroupMessage(groupId, msg, succeedTo(cb), failTo(cb));
    });
}

void IMClient::setNickName(const std::string& nickName, IMCallBack* cb) {
    Engine::instance().post([session = m_session, nickName, cb] {
        // The pointer refers to the lambda's own copy, which outlives the call. setFaceUrl fills
        // the other slot, so each call sets only one of setProfile's two fields.
        session->setProfile(&nickName, nullptr, succeedTo(cb), failTo(cb));
    });
}

void IMClient::setFaceUrl(const std::string& faceUrl, IMCallBack* cb) {
    Engine::instance().post([session = m_session, faceUrl, cb] {
        session->setProfile(nullptr, &faceUrl, succeedTo(cb), failTo(cb));
    });
}

void IMClient::getProfile(const std::string& identifier, IMValueCallBack<IMProfile>* cb) {
    Engine::instance().post([session = m_session, identifier, cb] {
        session->getProfile(identifier, succeedTo(cb), failTo(cb));
    });
}

std::string IMClient::identifier() const {
    // Reads the session on the caller's thread, not through the engine.
    return m_session->identifier();
}

bool IMClient::isLoggedIn() const {
    return m_session->isLoggedIn();
}

}  // namespace imcore
