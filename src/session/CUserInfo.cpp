/*
 * Fills the session store from config.ini and runs its IM session: IMLogin sets up the library's
 * manager and logs in, and the group calls hand the library C callback tables whose context is
 * this store. Each call returns at once, and results come back only as signals emitted from the
 * library's thread. IMLogin needs the userId and userSign from the web login, and CreateGroup and
 * JoinGroup use phone and groupId as they stand when called.
 */
#include "session/CUserInfo.h"

#include <imcore/imcore.h>

namespace {

// The plain IM functions report through a table of C callbacks; the session store is their
// context. They run on the IM library's thread and only emit (queued) signals.
void onGroupCreated(const std::string& groupId, void* context) {
    // On success the new group id travels in an ErrorInfo with code 0, and the receiving slot owns
    // it.
    emit static_cast<CUserInfo*>(context)->create_group_back(0, new ErrorInfo{0, groupId});
}

// A failure sends only the library's code and a null pointer; its description is dropped.
void onGroupCreateFailed(int code, const std::string&, void* context) {
    emit static_cast<CUserInfo*>(context)->create_group_back(code, nullptr);
}

void onGroupJoined(const std::string&, void* context) {
    emit static_cast<CUserInfo*>(context)->join_group_back(0,
                                                           new QString(QStringLiteral("success")));
}

// A failed join passes the library's description on, unlike a failed creation.
void onGroupJoinFailed(int code, const std::string& desc, void* context) {
    emit static_cast<CUserInfo*>(context)->join_group_back(
        code, new QString(QString::fromStdString(desc)));
}

}  // namespace

CUserInfo::CUserInfo(const ConfigFile& configFile) {
    // Registered first so that the store's pointer and enum signal arguments can be queued across
    // threads.
    registerSessionMetaTypes();
    const ClientSettings settings = configFile.read();
    configPath = configFile.path();
    apiBaseUrl = settings.apiBaseUrl;
    phone = settings.user;
    recordClassId = settings.classId;
    imAppIdText = settings.appIdText;
    imAppId = settings.appId;
    imAccountType = settings.accountType;
    defaultMicId = settings.mic;
    defaultCameraId = settings.camera;
    chatToken = settings.chatToken;
    passwordSalt = settings.passwordSalt;
    webHost = settings.webHost;
    qqShareUrl = settings.qqShareUrl;
    weiboShareUrl = settings.weiboShareUrl;
    shareChoice = settings.share;
    localRecording = settings.localRecording;
}

bool CUserInfo::IMLogin() {
    imcore::IMManager& manager = imcore::IMManager::get();
    manager.set_env(0);
    manager.set_mode(1);
    manager.Init();
    manager.SetMessageCallBack(&msgWrapper);

    avConfig.accountType = imAccountType;
    avConfig.appIdText = imAppIdText;
    avConfig.sdkAppId = imAppId;
    avConfig.identifier = userId;
    avConfig.userSig = userSign;

    imcore::IMUser user;
    user.account_type = imAccountType;
    user.app_id_at_3rd = imAppIdText;
    user.identifier = userId;
    manager.Login(imAppId, user, userSign, &loginCallBack);
    manager.SetForceOfflineCallback(&forceOfflineCallBack);
    manager.SetConnectionCallback(&connectionCallBack);
    // Always true; a failed login shows only as login_back with the library's code.
    return true;
}

void CUserInfo::CreateGroup() {
    imcore::IMCreateGroup("ChatRoom", nullptr, 0, phone.c_str(),
                          imcore::IMCallBackTable{onGroupCreated, onGroupCreateFailed, this});
}

void CUserInfo::JoinGroup() {
    imcore::IMApplyJoinGroup(groupId.c_str(), "",
                             imcore::IMCallBackTable{onGroupJoined, onGroupJoinFailed, this});
}

void CUserInfo::SetIMProfile() {
    imcore::IMSetNickName(nickName.c_str(), static_cast<uint32_t>(nickName.size()), {});
    imcore::IMSetFaceURL(avatar.c_str(), static_cast<uint32_t>(avatar.size()), {});
}

void CUserInfo::IMLogout() {
    imcore::IMManager::get().Logout(&logoutCallBack);
}
