#include "session/CUserInfo.h"
#include "webapi/CWebApi.h"

Json::Value CWebApi::GetAskQueList(int pageNumber, int pageSize) {
    if (m_session == nullptr) {
        return Json::Value();
    }
    CUserInfo& session = *m_session;
    const ApiReply reply =
        post({"/live/askQueList", 102400, true}, {{"liveId", session.liveId},
                                                  {"pageSize", std::to_string(pageSize)},
                                                  {"pageNumber", std::to_string(pageNumber)},
                                                  {"version", session.clientVersion},
                                                  {"token", "0"},
                                                  {"state", "1"}});
    if (!reply.success()) {
        return Json::Value();
    }
    const Json::Value& data = ApiReply::member(reply.root(), "data");
    session.totalCount = ApiReply::integer(data, "totalCount");
    session.totalPage = ApiReply::integer(data, "totalPage");
    session.doneCount = ApiReply::integer(data, "doneCount");
    session.noneCount = ApiReply::integer(data, "noneCount");
    session.questions.clear();
    const Json::Value& asks = ApiReply::member(data, "dataObject");
    if (asks.isArray()) {
        for (const Json::Value& ask : asks) {
            QuestionRecord record;
            record.askId = ApiReply::text(ask, "askId");
            record.accountId = ApiReply::text(ask, "accountId");
            record.content = ApiReply::text(ask, "content");
            record.askDate = ApiReply::text(ask, "askDate");
            record.acountName = ApiReply::text(ask, "acountName");
            record.avatar = ApiReply::text(ask, "avatar");
            record.orderSum = ApiReply::integer(ask, "orderSum");
            // emplace keeps the first record of a question id that comes twice.
            session.questions.emplace(record.askId, std::move(record));
        }
    }
    return data;
}

bool CWebApi::DealAskQue(std::string askId, std::string dealStatue) {
    if (m_session == nullptr) {
        return false;
    }
    const CUserInfo& session = *m_session;
    const ApiReply reply =
        post({"/live/askQueDeal", 1024, true}, {{"roomId", session.roomId},
                                                {"liveId", session.liveId},
                                                {"roomCode", session.roomCode},
                                                {"askId", askId},
                                                {"dealStatue", dealStatue},
                                                {"token", "0"},
                                                {"version", session.clientVersion},
                                                {"acceptUserId", session.userId}});
    return reply.success();
}

Json::Value CWebApi::GetLivingMembers() {
    if (m_session == nullptr) {
        return Json::Value();
    }
    return dataOrReply(
        post({"viewMember/livingMember", 204800, false}, {{"liveId", m_session->liveId}}));
}

Json::Value CWebApi::GetLiveDataInfo() {
    if (m_session == nullptr) {
        return Json::Value();
    }
    return dataOrReply(post({"live/liveDataInfo", 20480, false}, {{"liveId", m_session->liveId}}));
}

bool CWebApi::CheckNoChat(std::string memberId) {
    if (m_session == nullptr) {
        return false;
    }
    const ApiReply reply = post({"live/isNoChat", 1024, false},
                                {{"liveId", m_session->liveId}, {"memberId", memberId}});
    return reply.success() && ApiReply::text(reply.root(), "data") == "true";
}
