/*
 * Small lookups against the platform's system, program and bespeak endpoints. GetVersion,
 * GetNotice and GetBespeakInfo pass the reply to dataOrReply. AddProgram turns the code into an
 * integer, and GetQrcodeShare returns data as text. Without a session, each returns a null
 * Json::Value, -1 or an empty string, and no request is made.
 */
#include <cstdlib>

#include "app/ClientVersion.h"
#include "session/CUserInfo.h"
#include "webapi/CWebApi.h"

Json::Value CWebApi::GetVersion() {
    if (m_session == nullptr) {
        return Json::Value();
    }
    return dataOrReply(
        post({"system/version", false},
             {{"token", ""}, {"userId", ""}, {"type", "PC"}, {"version", kClientVersion}}));
}

Json::Value CWebApi::GetNotice() {
    if (m_session == nullptr) {
        return Json::Value();
    }
    return dataOrReply(post({"system/notice", false}, {{"liveId", ""}}));
}

// Gives -1 with no session or an unparsed reply; otherwise it gives the code as a number, for
// example "0" gives 0.
int CWebApi::AddProgram(std::string roomCode, std::string channelId, std::string liveTitle,
                        std::string startTime) {
    if (m_session == nullptr) {
        return -1;
    }
    const CUserInfo& session = *m_session;
    const ApiReply reply =
        post({"liveProgram/addProgram", false}, {{"token", ""},
                                                 {"userId", session.userId},
                                                 {"version", kClientVersion},
                                                 {"liveTitle", liveTitle},
                                                 {"anchorId", session.userId},
                                                 {"anchorName", session.nickName},
                                                 {"channelId", channelId},
                                                 {"startTime", startTime},
                                                 {"roomCode", roomCode}});
    if (!reply.parsed()) {
        return -1;
    }
    // The platform's code is decimal text; anything else reads as 0, as atoi does.
    return std::atoi(reply.code().c_str());
}

std::string CWebApi::GetQrcodeShare() {
    if (m_session == nullptr) {
        return std::string();
    }
    const ApiReply reply = post({"system/qrcodeShare", false},
                                {{"userId", m_session->userId}, {"liveId", m_session->liveId}});
    // Data is read only when the platform reports success; otherwise the result is empty.
    return reply.success() ? ApiReply::text(reply.root(), "data") : std::string();
}

Json::Value CWebApi::GetBespeakInfo(std::string roomCode) {
    if (m_session == nullptr) {
        return Json::Value();
    }
    return dataOrReply(post({"live/bespeakInfo", false},
                            {{"anchorId", m_session->userId}, {"roomCode", roomCode}}));
}
