/*
 * Carries the question, audience and chat-mute requests. The session-bound forms check for a
 * session store, build a LiveCallContext from it and call the context forms, which read only their
 * arguments. Only the session-bound GetAskQueList writes back to the store, through
 * StoreQuestionPage, and only after a successful reply.
 */
#include "session/CUserInfo.h"
#include "webapi/CWebApi.h"

Json::Value CWebApi::GetAskQueList(int pageNumber, int pageSize) {
    if (m_session == nullptr) {
        return Json::Value();
    }
    const LiveReply reply = GetAskQueList(LiveCallContext::of(*m_session), pageNumber, pageSize);
    // A refused or failed page leaves the stored counters and questions as they were.
    if (!reply.success) {
        return Json::Value();
    }
    StoreQuestionPage(reply.value, *m_session);
    return reply.value;
}

CWebApi::LiveReply CWebApi::GetAskQueList(const LiveCallContext& context, int pageNumber,
                                          int pageSize) {
    // The run status of this call is logged, and token and state are sent as fixed values.
    LiveReply reply = postForData(context, {"/live/askQueList", true},
                                  {{"liveId", context.liveId},
                                   {"pageSize", std::to_string(pageSize)},
                                   {"pageNumber", std::to_string(pageNumber)},
                                   {"version", context.clientVersion},
                                   {"token", "0"},
                                   {"state", "1"}});
    // A refusal carries no page.
    if (!reply.success) {
        reply.value = Json::Value();
    }
    return reply;
}

void CWebApi::StoreQuestionPage(const Json::Value& page, CUserInfo& session) {
    // Each counter is overwritten by this page's value, so nothing from an earlier page survives.
    session.totalCount = ApiReply::integer(page, "totalCount");
    session.totalPage = ApiReply::integer(page, "totalPage");
    session.doneCount = ApiReply::integer(page, "doneCount");
    session.noneCount = ApiReply::integer(page, "noneCount");
    // The map is cleared before the array is checked. A page without a dataObject array therefore
    // leaves no questions at all.
    session.questions.clear();
    const Json::Value& asks = ApiReply::member(page, "dataObject");
    if (!asks.isArray()) {
        return;
    }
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

bool CWebApi::DealAskQue(std::string askId, std::string dealStatue) {
    if (m_session == nullptr) {
        return false;
    }
    const CUserInfo& session = *m_session;
    // Unlike the reads, this call goes through the session-bound post, so it must run on the
    // session store's thread. Its run status is logged.
    const ApiReply reply = post({"/live/askQueDeal", true}, {{"roomId", session.roomId},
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
    // The answered and success flags are dropped. The caller gets "data" on success, else whatever
    // dataOrReply gives for the reply.
    return GetLivingMembers(LiveCallContext::of(*m_session)).value;
}

Json::Value CWebApi::GetLiveDataInfo() {
    if (m_session == nullptr) {
        return Json::Value();
    }
    return GetLiveDataInfo(LiveCallContext::of(*m_session)).value;
}

CWebApi::LiveReply CWebApi::GetLivingMembers(const LiveCallContext& context) {
    return postForData(context, {"viewMember/livingMember", false}, {{"liveId", context.liveId}});
}

CWebApi::LiveReply CWebApi::GetLiveDataInfo(const LiveCallContext& context) {
    return postForData(context, {"live/liveDataInfo", false}, {{"liveId", context.liveId}});
}

bool CWebApi::CheckNoChat(std::string memberId) {
    if (m_session == nullptr) {
        return false;
    }
    const ApiReply reply =
        post({"live/isNoChat", false}, {{"liveId", m_session->liveId}, {"memberId", memberId}});
    // A member counts as muted only when the call succeeds and "data" reads as the text true. Any
    // failure counts as not muted.
    return reply.success() && ApiReply::text(reply.root(), "data") == "true";
}
