// The heartbeat, the polling of questions, audience and statistics, and the microphone level:
// entry points that ask the live polling for one run now, and what its results do here.
#include "app/Globals.h"
#include "app/Logging.h"
#include "controller/DirectOpt.h"
#include "controller/JsonText.h"
#include "webapi/CWebApi.h"

LiveCallContext DirectOpt::liveContext() const {
    return g_userInfo != nullptr ? LiveCallContext::of(*g_userInfo) : LiveCallContext();
}

void DirectOpt::hear_timer() {
    m_polling->runNow(LivePolling::Task::Heartbeat, liveContext());
}

void DirectOpt::askMsg_im_timer() {
    m_polling->runNow(LivePolling::Task::Questions, liveContext());
}

void DirectOpt::living_member() {
    m_polling->runNow(LivePolling::Task::Audience, liveContext());
}

void DirectOpt::mic_agc_timer() {
    m_polling->runNow(LivePolling::Task::Microphone, liveContext());
}

void DirectOpt::showQuestions(const Json::Value& page) {
    if (page.isNull() || g_userInfo == nullptr) {
        writeDirectLog(QStringLiteral("askMsg_im_timer data is null"));
        return;
    }
    CUserInfo& session = *g_userInfo;
    CWebApi::StoreQuestionPage(page, session);
    emit getQuestionMessageListSign(
        styledJson(page.isObject() ? page["dataObject"] : Json::Value()));
    emit getQuestionMessagesStatusSign(
        questionStatusJson(session.doneCount, session.noneCount, session.totalCount));
}

bool DirectOpt::setUserQuessionStatus(QString askId, QString status) {
    return g_webApi != nullptr && g_webApi->DealAskQue(askId.toStdString(), status.toStdString());
}
