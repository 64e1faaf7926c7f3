#pragma once

#include <imcore/IMCallBack.h>
#include <imcore/IMIntManager.h>
#include <QObject>
#include <QString>
#include <string>
#include <vector>

class CUserInfo;

// The session store's bridges from IM library results to Qt signals. The library calls them on
// its own thread; each emission is delivered queued to the controller on the GUI thread. Pointer
// arguments are heap objects made for that one emission and owned by the receiving slot.

/// IM login result: code 0 and "success", or the library's code and "fail" (the library's own
/// description is not passed on).
class LoginCallBack : public QObject, public imcore::IMCallBack {
    Q_OBJECT
public:
    void OnSuccess() override;
    void OnError(int code, const std::string& desc) override;
signals:
    void login_back(int code, QString msg);
};

/// IM logout result; ignored.
class LogoutCallBack : public imcore::IMCallBack {};

/// The account was logged in elsewhere.
class ForceOfflineCallBack : public QObject, public imcore::IMForceOfflineCallBack {
    Q_OBJECT
public:
    void OnForceOffline() override;
signals:
    void forceOffline_back();
};

/// The IM connection broke (not a forced offline) and the library reconnects by itself, or it
/// is back with the groups rejoined. Each report is emitted once, in the library's order.
class ConnectionCallBack : public QObject, public imcore::IMConnectionCallBack {
    Q_OBJECT
public:
    void OnConnectionLost(int code, const std::string& desc) override;
    void OnConnectionBack() override;
signals:
    void connectionLost_back(int code);
    void connectionBack_back();
};

/// Push start result, reported through the session store's push_vstart_back.
class PushVideoStartCallBack : public imcore::IMValueCallBack<imcore::IMStreamRsp> {
public:
    explicit PushVideoStartCallBack(CUserInfo& session) : m_session(session) {}
    void OnSuccess(const imcore::IMStreamRsp& value) override;
    void OnError(int code, const std::string& desc) override;

private:
    CUserInfo& m_session;
};

/// Push stop result, reported through the session store's push_vstop_back.
class PushVideoStopCallBack : public imcore::IMCallBack {
public:
    explicit PushVideoStopCallBack(CUserInfo& session) : m_session(session) {}
    void OnSuccess() override;
    void OnError(int code, const std::string& desc) override;

private:
    CUserInfo& m_session;
};

/// Recording results are not observed.
class RecordVideoStartCallBack : public imcore::IMCallBack {};

/// Record stop result: not observed, only counted as answered for the teardown.
class RecordVideoStopCallBack : public imcore::IMValueCallBack<std::vector<std::string>> {
public:
    explicit RecordVideoStopCallBack(CUserInfo& session) : m_session(session) {}
    void OnSuccess(const std::vector<std::string>& files) override;
    void OnError(int code, const std::string& desc) override;

private:
    CUserInfo& m_session;
};
