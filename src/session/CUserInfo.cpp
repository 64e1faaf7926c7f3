#include "session/CUserInfo.h"

CUserInfo::CUserInfo(const ConfigFile& configFile) {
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
}
