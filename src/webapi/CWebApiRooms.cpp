/*
 * Calls for the broadcast room: list the rooms, create, start and end a live, send the heartbeat,
 * update the group id and report errors. CreateLive stores roomCode, liveId and groupId in the
 * session, and StartLive, EndLive, UpdateGroupId and the heartbeat send what the session holds.
 * Failures of create, start and end pass through broadcastOutcome, which posts them back through
 * ReportError.
 */
#include "app/ClientVersion.h"
#include "session/CUserInfo.h"
#include "webapi/CWebApi.h"
#include "webapi/CodePage936.h"

// An unparsed reply gives false with no report, and a successful reply gives true. Otherwise it
// posts the platform's code with the message converted to code page 936 and type "BUS", then logs
// the prefix followed by the code. A failure therefore costs a second request.
bool CWebApi::broadcastOutcome(const ApiReply& reply, const char* errorMsgUtf8,
                               const char* logPrefix) {
    if (!reply.parsed()) {
        return false;
    }
    if (reply.success()) {
        return true;
    }
    const std::string code = reply.code();
    ReportError(code, toCodePage936(errorMsgUtf8), "BUS");
    WriteLog(logPrefix + code);
    return false;
}

bool CWebApi::GetMyLiveRooms() {
    if (m_session == nullptr) {
        return false;
    }
    CUserInfo& session = *m_session;
    const ApiReply reply = post({"/live/myLiveRoom", true}, {{"userId", session.userId},
                                                             {"token", "0"},
                                                             {"version", session.clientVersion},
                                                             {"device", "PC"}});
    if (!reply.received()) {
        return false;
    }
    if (!reply.parsed()) {
        // The platform's error table keys this failure on the code "Success".
        ReportError("Success", toCodePage936("获取直播间列表失败"), "BUS");
        WriteLog("get live rooms fail code: Success");
        return false;
    }
    if (!reply.success()) {
        return false;
    }
    // Cleared only after a successful reply, so a failed call keeps the previous list. A data
    // value that is not an array leaves the list empty.
    session.rooms.clear();
    const Json::Value& rooms = ApiReply::member(reply.root(), "data");
    if (rooms.isArray()) {
        for (const Json::Value& room : rooms) {
            RoomRecord record;
            record.roomId = ApiReply::text(room, "roomId");
            record.liveId = ApiReply::text(room, "liveId");
            record.roomCode = ApiReply::text(room, "roomCode");
            record.state = ApiReply::text(room, "state");
            // Read in lowercase here, unlike the groupId key in Login and CreateLive.
            record.groupId = ApiReply::text(room, "groupid");
            record.pic = ApiReply::text(room, "pic");
            record.title = ApiReply::text(room, "title");
            record.channelName = ApiReply::text(room, "channelName");
            record.channelId = ApiReply::text(room, "channelId");
            // emplace keeps the first record of a room id that comes twice.
            session.rooms.emplace(record.roomId, std::move(record));
        }
    }
    return true;
}

bool CWebApi::CreateLive(std::string roomId) {
    if (m_session == nullptr) {
        return false;
    }
    CUserInfo& session = *m_session;
    const ApiReply reply =
        post({"/live/pcCreateLive", true}, {{"roomId", roomId}, {"userId", session.userId}});
    if (!broadcastOutcome(reply, "创建直播间失败", "create live room fail code: ")) {
        return false;
    }
    const Json::Value& data = ApiReply::member(reply.root(), "data");
    session.roomCode = ApiReply::text(data, "roomCode");
    session.liveId = ApiReply::text(data, "liveId");
    session.groupId = ApiReply::text(data, "groupId");
    // Set locally, not taken from the reply.
    session.actState = "TEST";
    return true;
}

bool CWebApi::StartLive() {
    if (m_session == nullptr) {
        return false;
    }
    const CUserInfo& session = *m_session;
    // Sends roomTitle, which Login does not fill in; it sends what the session holds.
    const ApiReply reply = post({"/live/pcStartLive", true}, {{"roomId", session.roomId},
                                                              {"liveId", session.liveId},
                                                              {"token", "0"},
                                                              {"version", session.clientVersion},
                                                              {"userId", session.userId},
                                                              {"title", session.roomTitle}});
    return broadcastOutcome(reply, "开始直播失败", "live room start fail code: ");
}

bool CWebApi::EndLive() {
    if (m_session == nullptr) {
        return false;
    }
    const CUserInfo& session = *m_session;
    const ApiReply reply = post({"/live/pcEndLive", true}, {{"roomId", session.roomId},
                                                            {"liveId", session.liveId},
                                                            {"token", "0"},
                                                            {"version", session.clientVersion}});
    return broadcastOutcome(reply, "关闭直播失败", "live room stop fail code: ");
}

bool CWebApi::UpdateRoomLiving() {
    // Copies the session into a context with no abort, so the request runs to its end. It gives
    // false with no session, with no usable reply, or when the platform reports no success.
    return m_session != nullptr && UpdateRoomLiving(LiveCallContext::of(*m_session)).success;
}

// Reads only the context, never m_session, so it can run off the session's thread. A reply that
// was not received or not parsed gives a default LiveReply. A parsed reply gives one built from
// true and reply.success().
CWebApi::LiveReply CWebApi::UpdateRoomLiving(const LiveCallContext& context) {
    WriteLog("Heartbeat: begin");
    // The platform takes the broadcast's live id under the name roomId here.
    const ApiReply reply = post(context.apiBaseUrl, context.abort, {"/live/updateRoomLiving", true},
                                {{"roomId", context.liveId},
                                 {"version", context.clientVersion},
                                 {"token", context.nickName}});
    if (!reply.received()) {
        WriteLog("HeartBeat: Send Msg Failed");
        return LiveReply{};
    }
    if (!reply.parsed()) {
        return LiveReply{};
    }
    WriteLog("HeartBeat: success ");
    return LiveReply{true, reply.success(), Json::Value()};
}

bool CWebApi::UpdateGroupId() {
    if (m_session == nullptr) {
        return false;
    }
    const CUserInfo& session = *m_session;
    const ApiReply reply =
        post({"live/pcUpdateGroupId", true}, {{"roomId", session.roomId},
                                              {"liveId", session.liveId},
                                              {"roomCode", session.roomCode},
                                              {"userId", session.userId},
                                              {"groupId", session.groupId},
                                              {"token", session.roomCode},
                                              {"version", session.clientVersion},
                                              {"device", session.deviceName},
                                              {"deviceCode", session.deviceName}});
    // Sends roomCode as token and deviceName as both device and deviceCode.
    return reply.success();
}

// Does nothing without a session. The reply is discarded, so a failing report produces no further
// report.
void CWebApi::ReportError(std::string errorCode, std::string errorMsg, std::string errorType) {
    if (m_session == nullptr) {
        return;
    }
    const CUserInfo& session = *m_session;
    // The report's own outcome is of no interest: a failing report must not cascade.
    post({"system/errorMsg", false}, {{"errorCode", errorCode},
                                      {"errorMsg", errorMsg},
                                      {"userId", session.userId},
                                      {"errorType", errorType},
                                      {"liveId", session.liveId},
                                      {"device", "PC"},
                                      {"versions", kClientVersion}});
}
