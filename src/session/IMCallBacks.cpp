/*
 * Turns the IM library's results into Qt signals, either the callback objects' own or the session
 * store's; pointer arguments are new heap objects or null. The push-stop and record-stop handlers
 * emit first and then call mediaRequests.finish on both success and error, so each stop request is
 * counted answered exactly once.
 */
#include "session/IMCallBacks.h"

#include "session/CUserInfo.h"

void LoginCallBack::OnSuccess() {
    emit login_back(0, QStringLiteral("success"));
}

void LoginCallBack::OnError(int code, const std::string&) {
    emit login_back(code, QStringLiteral("fail"));
}

void ForceOfflineCallBack::OnForceOffline() {
    emit forceOffline_back();
}

void ConnectionCallBack::OnConnectionLost(int code, const std::string&) {
    emit connectionLost_back(code);
}

void ConnectionCallBack::OnConnectionBack() {
    emit connectionBack_back();
}

void PushVideoStartCallBack::OnSuccess(const imcore::IMStreamRsp& value) {
    // Copied to the heap because the queued slot runs after this call has returned; the slot owns
    // it.
    emit m_session.push_vstart_back(0, new imcore::IMStreamRsp(value));
}

void PushVideoStartCallBack::OnError(int code, const std::string&) {
    emit m_session.push_vstart_back(code, nullptr);
}

void PushVideoStopCallBack::OnSuccess() {
    emit m_session.push_vstop_back(0, nullptr);
    m_session.mediaRequests.finish();
}

void PushVideoStopCallBack::OnError(int code, const std::string& desc) {
    emit m_session.push_vstop_back(code, new QString(QString::fromStdString(desc)));
    m_session.mediaRequests.finish();
}

void RecordVideoStopCallBack::OnSuccess(const std::vector<std::string>& files) {
    QStringList names;
    for (const std::string& file : files) {
        names << QString::fromStdString(file);
    }
    emit m_session.record_stopped_back(names);
    m_session.mediaRequests.finish();
}

void RecordVideoStopCallBack::OnError(int, const std::string&) {
    m_session.mediaRequests.finish();
}
