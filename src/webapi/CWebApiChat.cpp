/*
 * Builds chat messages that carry the logged-in user as sender and posts them to the platform's
 * chat and event endpoints. The content goes through BuildCustomMessage, which wraps it in a
 * custom-element envelope, and chatRecordFor fills a ChatRecord from the session. The record then
 * goes to SendChat, which returns the platform's code or one of the two local codes below.
 * SendEvent builds its content with eventText and posts it to a separate endpoint. Every public
 * method reads m_session and returns early when it is null.
 */
#include <ctime>

#include "session/CUserInfo.h"
#include "webapi/CWebApi.h"
#include "webapi/CodePage936.h"

namespace {

// Returned instead of a platform code when m_session is null; no request is made.
const char* const kNoSession = "60000";
// Returned by SendChat when the reply was not received or could not be parsed.
const char* const kNoUsableReply = "60001";

// The envelope of a custom IM message as the platform relays it into the chat group.
Json::Value customElement(const std::string& desc, Json::Value data) {
    // Data is placed as given: callers pass either JSON already styled to a string, so Data holds
    // text, or an object, as in eventText's out case.
    Json::Value content(Json::objectValue);
    content["Data"] = std::move(data);
    content["Desc"] = desc;
    Json::Value element(Json::objectValue);
    element["MsgType"] = "IMCustomElem";
    element["MsgContent"] = std::move(content);
    // A one-element array; eventText relies on index 0 to add fields after building it.
    Json::Value message(Json::arrayValue);
    message.append(std::move(element));
    return message;
}

}  // namespace

// Styles the sender fields and content to text first, so the envelope's Data is a JSON string, not
// a nested object. It dereferences m_session without a check, so callers must check it first.
std::string CWebApi::BuildCustomMessage(const std::string& content, const std::string& desc) const {
    Json::Value data(Json::objectValue);
    data["userId"] = m_session->userId;
    data["userNick"] = m_session->nickName;
    data["sex"] = m_session->sex;
    data["userPic"] = m_session->avatar;
    data["content"] = content;
    return customElement(desc, data.toStyledString()).toStyledString();
}

std::string CWebApi::SendChat(ChatRecord record) {
    if (m_session == nullptr) {
        return kNoSession;
    }
    // Each ChatRecord field goes under its own name; no field is checked or filled in here.
    const ApiReply reply = post({"/imvisitor/chat", false}, {{"token", record.token},
                                                             {"roomId", record.roomId},
                                                             {"roomCode", record.roomCode},
                                                             {"fromUserName", record.fromUserName},
                                                             {"fromUserId", record.fromUserId},
                                                             {"msgType", record.msgType},
                                                             {"toUser", record.toUser},
                                                             {"sendTime", record.sendTime},
                                                             {"sendDevice", record.sendDevice},
                                                             {"groupId", record.groupId},
                                                             {"contentType", record.contentType},
                                                             {"random", record.random},
                                                             {"content", record.content}});
    if (!reply.received()) {
        return kNoUsableReply;
    }
    // A reply that was not parsed is logged and one that was not received is not, but both give
    // kNoUsableReply.
    if (!reply.parsed()) {
        WriteLog("IMSend: failed");
        return kNoUsableReply;
    }
    // The caller judges the platform's code; "success" is not what decides here.
    WriteLog("IMSEND : success");
    return reply.code();
}

namespace {

// Starts from ChatRecord's defaults for sendTime, random and sendDevice, then overwrites token
// with chatToken. contentType becomes IMCustomElem because the content is always an envelope.
// roomId takes session.liveId, not session.roomId.
ChatRecord chatRecordFor(const CUserInfo& session, std::string message, const char* msgType,
                         std::string toUser) {
    ChatRecord record;
    record.token = session.chatToken;
    record.fromUserId = session.userId;
    record.fromUserName = session.nickName;
    record.groupId = session.groupId;
    record.roomId = session.liveId;
    record.roomCode = session.roomCode;
    record.content = std::move(message);
    record.contentType = "IMCustomElem";
    record.msgType = msgType;
    record.toUser = std::move(toUser);
    return record;
}

}  // namespace

std::string CWebApi::SendStreamUrl() {
    if (m_session == nullptr) {
        return kNoSession;
    }
    // The stream URL is sent with desc "stream" but under msgType "videoSwitch", the same as
    // SendVideoSwitch.
    std::string message = BuildCustomMessage(m_session->streamUrl, "stream");
    WriteLog("Send Stream URL : Begin");
    return SendChat(chatRecordFor(*m_session, std::move(message), "videoSwitch", std::string()));
}

std::string CWebApi::SendVideoSwitch(std::string content, std::string desc) {
    if (m_session == nullptr) {
        return kNoSession;
    }
    WriteLog(toCodePage936("SendLive(切换视频): Begin"));
    std::string message = BuildCustomMessage(content, desc);
    return SendChat(chatRecordFor(*m_session, std::move(message), "videoSwitch", std::string()));
}

std::string CWebApi::SendChatMessage(std::string toUser, std::string text) {
    if (m_session == nullptr) {
        return kNoSession;
    }
    std::string message = BuildCustomMessage(text, "chat");
    return SendChat(chatRecordFor(*m_session, std::move(message), "chat", std::move(toUser)));
}

// Type 0 (mute, desc "shut") puts the session user as sender but with toSex, and adds time "-1"
// and type "message" to the target. The target is styled to a string as content, and the whole
// data is styled again, so Data is text. Any other type (desc "out") describes the target user,
// nests the target object as content and leaves Data an object. Only type 0 reads m_session.
std::string CWebApi::eventText(int type, const std::string& toUserId, const std::string& toUserNick,
                               const std::string& toUserPic, const std::string& toSex) const {
    Json::Value target(Json::objectValue);
    target["toUserId"] = toUserId;
    target["toUserNick"] = toUserNick;
    target["toUserPic"] = toUserPic;
    target["toSex"] = toSex;

    Json::Value data(Json::objectValue);
    if (type == 0) {
        target["time"] = "-1";
        target["type"] = "message";
        data["userId"] = m_session->userId;
        data["userNick"] = m_session->nickName;
        data["sex"] = toSex;
        data["userPic"] = m_session->avatar;
        data["content"] = target.toStyledString();
    } else {
        data["userId"] = toUserId;
        data["userNick"] = toUserNick;
        data["sex"] = toSex;
        data["userPic"] = toUserPic;
        data["content"] = target;
    }
    Json::Value message = customElement(type == 0 ? "shut" : "out",
                                        type == 0 ? Json::Value(data.toStyledString()) : data);
    // Added after the envelope is built, on the single element at index 0.
    message[0]["MsgContent"]["Ext"] = "eyyeye";
    message[0]["MsgContent"]["Sound"] = "dingdong.aiff";
    return message.toStyledString();
}

// Type 0 posts SHUT with shutTime "-1"; any other type posts OUT with an empty shutTime. sendTime
// here is seconds since the epoch, unlike ChatRecord's tick count. It returns false when there is
// no session.
bool CWebApi::SendEvent(int type, std::string toUserId, std::string toUserNick,
                        std::string toUserPic, std::string toSex) {
    if (m_session == nullptr) {
        return false;
    }
    const CUserInfo& session = *m_session;
    const bool mute = type == 0;
    const ApiReply reply =
        post({"imvisitor/event", false},
             {{"token", ""},
              {"liveId", session.liveId},
              {"liveCode", session.roomCode},
              {"fromUserId", session.userId},
              {"fromUserName", session.nickName},
              {"sendDevice", "PC"},
              {"groupId", session.groupId},
              {"sendTime", std::to_string(static_cast<long long>(std::time(nullptr)))},
              {"msgType", mute ? "SHUT" : "OUT"},
              {"content", eventText(type, toUserId, toUserNick, toUserPic, toSex)},
              {"toUser", toUserId},
              {"shutTime", mute ? "-1" : ""},
              {"contentType", "MESSAGE"},
              {"reason", ""}});
    return reply.success();
}
