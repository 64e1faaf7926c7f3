/*
 * Logs in with the session's phone and a salted MD5 of its password. On success, it copies the
 * reply's data object into the session store, replacing the identity, room and live fields that
 * later calls send. m_loginAnswered tells whether the platform answered with a boolean success
 * field, whatever that field says.
 */
#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include "session/CUserInfo.h"
#include "webapi/CWebApi.h"

namespace {

// The platform checks the MD5 of the salted password as Latin-1 bytes (anything outside
// Latin-1 becomes "?"), as 32 lowercase hex digits.
std::string passwordDigest(const std::string& salt, const std::string& password) {
    // For example, salt "ab" and password "c" hash the three bytes "abc".
    const QByteArray bytes = QString::fromStdString(salt + password).toLatin1();
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toStdString();
}

}  // namespace

bool CWebApi::Login() {
    // Cleared first so that every early return leaves it false.
    m_loginAnswered = false;
    if (m_session == nullptr) {
        return false;
    }
    CUserInfo& session = *m_session;
    const ApiReply reply = post({"sign/pcLogin", true},
                                {{"phone", session.phone},
                                 {"pwd", passwordDigest(session.passwordSalt, session.password)},
                                 {"ip", session.clientIp},
                                 {"device", session.deviceName},
                                 {"version", session.clientVersion},
                                 {"token", session.nickName}});
    if (!reply.received()) {
        WriteLog("Send Login msg failed!");
        return false;
    }
    if (!reply.parsed()) {
        return false;
    }
    // Set before success is checked, so a rejected login with a well-formed answer still leaves it
    // true.
    m_loginAnswered =
        reply.transferCompleted() && ApiReply::member(reply.root(), "success").isBool();
    if (!reply.success()) {
        WriteLog("Login failed code: " + reply.code());
        return false;
    }
    WriteLog("login success!");
    const Json::Value& data = ApiReply::member(reply.root(), "data");
    session.userSign = ApiReply::text(data, "userSign");
    session.avatar = ApiReply::text(data, "avatar");
    // isTeacher wins over isAssistant: both true gives 1, and neither gives 0.
    session.userType = ApiReply::flag(data, "isTeacher")     ? 1
                       : ApiReply::flag(data, "isAssistant") ? 2
                                                             : 0;
    session.userId = ApiReply::text(data, "userId");
    session.nickName = ApiReply::text(data, "nickName");
    // Overwrites the phone that was just sent with the one the reply returns.
    session.phone = ApiReply::text(data, "phone");
    session.userCode = ApiReply::text(data, "userCode");
    session.sex = ApiReply::text(data, "sex");
    session.roomId = ApiReply::text(data, "roomId");
    session.roomCode = ApiReply::text(data, "roomCode");
    session.roomState = ApiReply::text(data, "roomState");
    session.isNoChat = ApiReply::flag(data, "isNoChat");
    session.isNoWatch = ApiReply::flag(data, "isNoWatch");
    session.isNoLvie = ApiReply::flag(data, "isNoLvie");
    session.isNoVoice = ApiReply::flag(data, "isNoVoice");
    session.groupId = ApiReply::text(data, "groupId");
    session.actState = ApiReply::text(data, "actState");
    session.liveId = ApiReply::text(data, "liveId");
    session.channelId = ApiReply::text(data, "channelId");
    session.liveTitle = ApiReply::text(data, "liveTitle");
    return true;
}
