// What the screen share shows and the local copy of the broadcast: the controller makes both
// facades and hands them the session's library and config.ini.
#include "app/Globals.h"
#include "controller/DirectOpt.h"
#include "session/CUserInfo.h"
#include "settings/ConfigFile.h"

// Both facades get m_deviceNotices, so their notices reach the screen in the same way as device
// changes.
void DirectOpt::makeSharingFacades() {
    // The session may be missing (tests of the interface alone); the library then answers 1.
    CUserInfo* session = g_userInfo;
    ShareSources::Backend shareBackend{
        [](std::vector<avengine::AVCaptureSource>& sources) {
            // The lambdas read g_userInfo when they are called rather than capturing session, so
            // they follow the global as it is then.
            return g_userInfo ? g_userInfo->avWrapper.listCaptureSources(sources) : 1;
        },
        [](const avengine::AVCaptureTarget& target) {
            return g_userInfo ? g_userInfo->avWrapper.setCaptureTarget(target) : 1;
        }};
    // The saved choice starts from the session, and each new choice updates the session and is
    // written to config.ini.
    ShareSources::Memory shareMemory{session ? session->shareChoice : std::string(),
                                     [](const std::string& text) {
                                         if (g_userInfo) {
                                             g_userInfo->shareChoice = text;
                                             ConfigFile(g_userInfo->configPath).writeShare(text);
                                         }
                                     }};
    m_shareSources = std::make_unique<ShareSources>(std::move(shareBackend), std::move(shareMemory),
                                                    m_deviceNotices);

    LocalRecording::Backend recordingBackend{
        [](const std::string& path, std::uint64_t minFreeBytes) {
            return g_userInfo ? g_userInfo->avWrapper.startLocalRecording(path, minFreeBytes) : 1;
        },
        [] { return g_userInfo ? g_userInfo->avWrapper.stopLocalRecording() : 1; }};
    LocalRecording::Settings recordingSettings;
    recordingSettings.folder = LocalRecording::defaultFolder();
    // Without a session, local recording starts out enabled.
    recordingSettings.enabled = session == nullptr || session->localRecording;
    recordingSettings.rememberEnabled = [](bool on) {
        if (g_userInfo) {
            g_userInfo->localRecording = on;
            ConfigFile(g_userInfo->configPath).writeLocalRecording(on);
        }
    };
    m_localRecording = std::make_unique<LocalRecording>(
        std::move(recordingBackend), std::move(recordingSettings), m_deviceNotices);

    // Library events for a lost share target or an ended recording are forwarded only when a
    // session exists.
    if (session != nullptr) {
        connect(session, &CUserInfo::share_target_lost_back, m_shareSources.get(),
                &ShareSources::targetLost);
        connect(session, &CUserInfo::local_recording_ended_back, m_localRecording.get(),
                &LocalRecording::ended);
    }
}

QString DirectOpt::recordingTitle() const {
    const CUserInfo& session = *g_userInfo;
    // The room title is preferred, and the live title is used when it is empty.
    return QString::fromStdString(session.roomTitle.empty() ? session.liveTitle
                                                            : session.roomTitle);
}
