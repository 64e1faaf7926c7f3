// The heartbeat and the five-second polling of questions, audience and statistics.
#include "app/Globals.h"
#include "app/Logging.h"
#include "controller/DirectOpt.h"
#include "controller/JsonText.h"
#include "webapi/CWebApi.h"

void DirectOpt::hear_timer() {
    if (g_webApi != nullptr) {
        g_webApi->UpdateRoomLiving();
    }
}

void DirectOpt::askMsg_im_timer() {
    if (g_webApi == nullptr) {
        return;
    }
    const Json::Value reply = g_webApi->GetAskQueList(0, 100);
    if (reply.isNull()) {
        writeDirectLog(QStringLiteral("askMsg_im_timer data is null"));
        return;
    }
    emit getQuestionMessageListSign(
        styledJson(reply.isObject() ? reply["dataObject"] : Json::Value()));
    const CUserInfo& session = *g_userInfo;
    emit getQuestionMessagesStatusSign(
        questionStatusJson(session.doneCount, session.noneCount, session.totalCount));
}

void DirectOpt::living_member() {
    if (g_webApi == nullptr) {
        return;
    }
    const Json::Value members = g_webApi->GetLivingMembers();
    if (!members.isNull()) {
        emit user_living_member(styledJson(members));
    } else {
        writeDirectLog(QStringLiteral("get_living_member data is null"));
    }
    const Json::Value figures = g_webApi->GetLiveDataInfo();
    if (!figures.isNull()) {
        emit user_living_data(styledJson(figures));
    } else {
        writeDirectLog(QStringLiteral("get_living_data data is null"));
    }
}

bool DirectOpt::setUserQuessionStatus(QString askId, QString status) {
    return g_webApi != nullptr && g_webApi->DealAskQue(askId.toStdString(), status.toStdString());
}
