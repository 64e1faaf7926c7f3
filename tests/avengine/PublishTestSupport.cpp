/*
 * Starts the platform and media servers shared by a publishing test suite, gives the suite a
 * private working folder holding avengine.ini, and wraps one library context that has entered a
 * room. PublishEnvironment starts the platform first, because the media server is started with the
 * platform's port, and it removes its folder on destruction. PublishingSuite keeps one environment
 * for the whole suite, rewrites the config before each test and logs in again for each test.
 * PublishingMember enters the room when it is made and sends completions from both device managers
 * to its recorder. selectVideo and selectAudio then read a result back from lines such as "open
 * <id> <result>".
 */
#include "PublishTestSupport.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace avtest {

namespace {

// Keeps the events that start with prefix, in their recorded order; rfind at position 0 can only
// match at the very start.
std::vector<std::string> operationsOf(const std::vector<std::string>& events,
                                      const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& event : events) {
        if (event.rfind(prefix, 0) == 0) {
            found.push_back(event);
        }
    }
    return found;
}

/// Selects a device and waits for the completion recorded as "open <id> <result>".
int selectAndWait(avengine::AVDeviceMgr* manager, Recorder& recorder, const std::string& id,
                  bool on) {
    // The trailing space stops id "cam1" from matching a completion for "cam10".
    const std::string prefix = std::string(on ? "open " : "close ") + id + " ";
    // Counts the completions already present, so that only a new one ends the wait and an earlier
    // open of the same device does not.
    const size_t before = operationsOf(recorder.events(), prefix).size();
    const int queued = manager->selectInputDevice(id, on);
    // A nonzero result means the request was refused, so no completion will come and there is
    // nothing to wait for.
    if (queued != 0) {
        return queued;
    }
    if (!recorder.waitFor([&](const std::vector<std::string>& events) {
            return operationsOf(events, prefix).size() > before;
        })) {
        return -1;
    }
    // Reads the number after the prefix of the newest match: "open cam1 0" with the prefix "open
    // cam1 " gives 0.
    return std::stoi(operationsOf(recorder.events(), prefix).back().substr(prefix.size()));
}

}  // namespace

// SetUpTestSuite and TearDownTestSuite set and clear this pointer.
PublishEnvironment* PublishingSuite::s_environment = nullptr;

PublishEnvironment::PublishEnvironment() {
    media = std::make_unique<MediaServerProcess>();
    platform = std::make_unique<vantrel::testsupport::PlatformProcess>(std::string(), false,
                                                                       media->platformArgs());
    // workDir and m_previousDir stay empty on this path, so the destructor skips both steps, and
    // SetUp fails its running() assertion.
    if (!platform->running()) {
        ADD_FAILURE() << "the platform stand-in did not start: " << platform->startError();
        return;
    }
    media->start(platform->port());

    // mkdtemp overwrites the X's in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/avengine-publish-XXXXXX";
    workDir = mkdtemp(pattern);
    // The old folder is saved so the destructor can go back to it before it deletes workDir.
    m_previousDir = std::filesystem::current_path();
    std::filesystem::current_path(workDir);
    writeLibraryConfig();
}

PublishEnvironment::~PublishEnvironment() {
    if (!m_previousDir.empty()) {
        std::filesystem::current_path(m_previousDir);
    }
    if (!workDir.empty()) {
        std::filesystem::remove_all(workDir);
    }
    // The media server is stopped before the platform whose port it was started with.
    media.reset();
    platform.reset();
}

void PublishEnvironment::writeLibraryConfig(const std::string& serviceUrl,
                                            const std::string& rtmpUrl,
                                            const std::string& probeUrl) const {
    std::ofstream file(workDir + "/avengine.ini");
    file << "[room]\ntransport = local\n[media]\npublish = on\nservice_url = " << serviceUrl
         << "\nrtmp_url = " << rtmpUrl
         << "\nprobe_url = " << (probeUrl.empty() ? applicationUrl("probe") : probeUrl) << "\n";
}

std::string PublishEnvironment::applicationUrl(const std::string& application) const {
    return "rtmp://127.0.0.1:" + std::to_string(media->rtmpPort()) + "/" + application;
}

void PublishEnvironment::writeLibraryConfig() const {
    writeLibraryConfig(platform->baseUrl(), media->rtmpUrl());
}

void PublishEnvironment::login(std::string& userId, std::string& userSig) const {
    const Json::Value reply = platform->postJson(
        "sign/pcLogin",
        {{"phone", "13900000001"}, {"pwd", vantrel::testsupport::loginDigest("demo1234")}});
    // A failed ASSERT returns only from login, so userId and userSig can stay unset for the
    // caller.
    ASSERT_TRUE(reply["success"].asBool());
    userId = reply["data"]["userId"].asString();
    userSig = reply["data"]["userSign"].asString();
    ASSERT_FALSE(userId.empty());
    ASSERT_FALSE(userSig.empty());
}

PublishingMember::PublishingMember(Library& library, const std::string& userId,
                                   const std::string& userSig, const std::string& role)
    : m_library(library) {
    context = startContext(library, recorder, userId, userSig);
    // With no context, the destructor has nothing to destroy.
    if (!context) {
        return;
    }
    avengine::AVRoomMulti::EnterParam param;
    param.relationId = kPublishRelationId;
    param.controlRole = role;
    EXPECT_EQ(context->enterRoom(&delegate, param), 0);
    EXPECT_TRUE(recorder.waitForEvent("enter 0"));
    // Video and audio completions go into the same recorder, which is why selectAndWait filters on
    // the operation and id prefix.
    context->getVideoDeviceMgr()->setDeviceOperationCallback(&recordOperation, &recorder);
    context->getAudioDeviceMgr()->setDeviceOperationCallback(&recordOperation, &recorder);
}

PublishingMember::~PublishingMember() {
    if (context) {
        m_library.destroy(context);
    }
}

int PublishingMember::selectVideo(const std::string& id, bool on) {
    return selectAndWait(context->getVideoDeviceMgr(), recorder, id, on);
}

int PublishingMember::selectAudio(const std::string& id, bool on) {
    return selectAndWait(context->getAudioDeviceMgr(), recorder, id, on);
}

avengine::AVStreamStats PublishingMember::stats() const {
    avengine::AVStreamStats stats;
    // EXPECT records a failure and still returns the default-constructed figures.
    EXPECT_EQ(context->getVideoCtrl()->getStreamStats(stats), 0);
    return stats;
}

bool PublishingMember::waitForStats(
    const std::function<bool(const avengine::AVStreamStats&)>& predicate, int seconds) const {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < limit) {
        avengine::AVStreamStats stats;
        // A failed call only counts as a miss here, so polling retries every 50 ms until the
        // limit.
        if (context->getVideoCtrl()->getStreamStats(stats) == 0 && predicate(stats)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace avtest
