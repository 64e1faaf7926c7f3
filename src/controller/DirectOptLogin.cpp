// The login flow: web login, IM login, the room's chat group, and the forced log-out.
#include <imcore/IMErrors.h>

#include "app/Globals.h"
#include "controller/DirectOpt.h"
#include "controller/FailureReport.h"
#include "webapi/CWebApi.h"

// Returns 0 when already logged in or on success, -1 when name and password are both empty, -2
// without a name, -3 without a password, -9 without a web API or on a refused login, and -10 when
// the platform gave no reply.
int DirectOpt::direct_login(QString uname, QString upass, bool rember_user, bool) {
    if (m_loggedIn) {
        return 0;
    }
    if (uname.isEmpty() && upass.isEmpty()) {
        return -1;
    }
    if (uname.isEmpty()) {
        return -2;
    }
    if (upass.isEmpty()) {
        return -3;
    }
    CUserInfo& session = *g_userInfo;
    // The previous phone is kept so that rememberUser sees both the old and the new account.
    const std::string rememberedPhone = session.phone;
    // The session's phone and password are overwritten even when the login then fails.
    session.phone = uname.toStdString();
    session.password = upass.toStdString();
    if (g_webApi == nullptr) {
        return -9;
    }
    g_webApi->SetSession(&session);
    if (!g_webApi->Login()) {
        // A platform that did not give a login reply says nothing about the password.
        return g_webApi->LoginAnswered() ? -9 : -10;
    }
    ConfigFile(session.configPath).rememberUser(rememberedPhone, session.phone, rember_user);
    get_rooms();
    session.IMLogin();
    // m_loggedIn is set only after the rooms were fetched and the IM login began, so a failed web
    // login can be retried.
    m_loggedIn = true;
    emit set_login_info(QString::fromStdString(session.nickName), session.userType);
    return 0;
}

// Answers the IM initialisation: an empty groupId creates the room's group, and any other value
// joins it.
void DirectOpt::login_back_slot(int code, QString) {
    if (code != 0) {
        reportLibraryFailure(VANTREL_HERE, "init im fail code ", code, "初始化IM失败",
                             unlessLive("初始化IM失败，请重试!"));
        return;
    }
    // After a forced log-out no group request may be started.
    if (m_forcedOffline) {
        return;
    }
    if (g_userInfo->groupId.empty()) {
        g_userInfo->CreateGroup();
    } else {
        g_userInfo->JoinGroup();
    }
}

void DirectOpt::join_group_slot(int code, QString* msg) {
    delete msg;
    // Already being a member counts as a successful join.
    if (code != 0 && code != imcore::kIMErrAlreadyGroupMember) {
        reportLibraryFailure(VANTREL_HERE, "join group fail code ", code, "加入group失败",
                             unlessLive("因网络繁忙，加入直播间失败，请重启客户端程序!"));
        return;
    }
    // The audio/video context is started only once, even when the group is joined again.
    if (!g_userInfo->contextStarted) {
        startAvContext();
    }
    g_userInfo->SetIMProfile();
}

void DirectOpt::create_group_slot(int code, ErrorInfo* pInfo) {
    // pInfo is deleted on every path; deleting a null pointer does nothing.
    if (code != 0 || pInfo == nullptr) {
        delete pInfo;
        reportLibraryFailure(VANTREL_HERE, "create group fail code ", code, "创建group失败",
                             unlessLive("因网络繁忙，创建直播间失败，请重启客户端程序!"));
        return;
    }
    // The new group id comes from pInfo->msg before pInfo is freed.
    g_userInfo->groupId = pInfo->msg;
    delete pInfo;
    // The IM profile is set only once the platform has accepted the group id.
    if (g_webApi != nullptr && g_webApi->UpdateGroupId()) {
        g_userInfo->SetIMProfile();
    }
}

// Returning null makes reportLibraryFailure only log and report, with no message box during a live
// broadcast or inside the room.
const char* DirectOpt::unlessLive(const char* text) const {
    return m_live || g_userInfo->roomEntered ? nullptr : text;
}

void DirectOpt::forceOffline_back_slot() {
    // The session is gone for good: nothing may keep talking to the platform in its name.
    m_forcedOffline = true;
    tearDown();
    emit logout();
}
