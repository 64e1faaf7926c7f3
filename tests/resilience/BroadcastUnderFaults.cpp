#include "BroadcastUnderFaults.h"

#include <imcore/IMConfig.h>
#include <imcore/IMManager.h>
#include <json/reader.h>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <algorithm>
#include <atomic>
#include <thread>

#include "app/Globals.h"
#include "controller/DirectOpt.h"
#include "platform/MessageBox.h"
#include "session/CUserInfo.h"
#include "webapi/CWebApi.h"

using vantrel::testsupport::FaultProxy;
using vantrel::testsupport::PlatformProcess;

void BroadcastUnderFaults::SetUp() {
    std::vector<std::string> arguments{"--prosody-dir", m_prosody.folder(), "--im-port",
                                       std::to_string(m_prosody.port())};
    const std::vector<std::string> mediaArguments = m_media.platformArgs();
    arguments.insert(arguments.end(), mediaArguments.begin(), mediaArguments.end());
    m_platform = std::make_unique<PlatformProcess>("", false, arguments);
    ASSERT_TRUE(m_platform->running()) << m_platform->startError();
    // The media server starts after the platform because it takes the platform's port.
    m_media.start(m_platform->port());
    m_imLink = std::make_unique<FaultProxy>(m_prosody.port());
    m_platformLink = std::make_unique<FaultProxy>(m_platform->port());

    ASSERT_TRUE(m_folder.isValid());
    // The previous folder is kept so TearDown can restore it; the configuration files are written
    // to the new one.
    m_previousFolder = QDir::currentPath();
    QDir::setCurrent(m_folder.path());
    // The client's own links go through the proxies; the audio/video library's stream-key
    // service and the stand-in's side stay direct, so that a fault hits the client alone.
    writeFile("config.ini", "[default]\r\nurl=http://127.0.0.1:" +
                                std::to_string(m_platformLink->port()) + "/\r\n");
    std::string serviceUrl = m_platform->baseUrl();
    serviceUrl.pop_back();
    writeFile("avengine.ini", "[xmpp]\nport=" + std::to_string(m_prosody.port()) +
                                  "\n[media]\nservice_url=" + serviceUrl +
                                  "\nrtmp_url=" + m_media.rtmpUrl() + "\n");
    platform::setMessageBoxRecorder(
        [this](const QString&, const QString& text) { m_messageBoxes << text; });

    imcore::IMConfig im;
    // The IM port is the proxy's, so breaking that proxy cuts the client's IM link while Prosody
    // itself keeps running.
    im.port = m_imLink->port();
    im.media_url = m_platform->baseUrl();
    imcore::IMManager::get().setConfig(im);

    m_session = std::make_unique<CUserInfo>();
    g_userInfo = m_session.get();
    m_webApi = std::make_unique<CWebApi>((m_folder.path() + "/http.log").toStdString());
    m_webApi->SetSession(m_session.get());
    g_webApi = m_webApi.get();
    m_controller = std::make_unique<DirectOpt>();
    g_directOpt = m_controller.get();
    m_mainPicture.setVideoSrcType(1);
    m_cameraPreview.setVideoSrcType(1);
    m_controller->setPaint(&m_mainPicture);
    m_controller->setPreviewCamera(&m_cameraPreview);
    m_health = std::make_unique<ConnectionHealth>();
    // The feed takes the session, controller and light by reference, so TearDown destroys it
    // before them.
    m_healthFeed = std::make_unique<ConnectionHealthFeed>(*m_session, *m_controller, *m_health);
    QObject::connect(m_health.get(), &ConnectionHealth::levelChanged,
                     [this] { m_worstLevel = std::max(m_worstLevel, m_health->level()); });
    QObject::connect(m_controller.get(), &DirectOpt::user_talk_msg, [this](const QString& line) {
        Json::Value chat;
        // A line that fails to parse leaves chat null and is counted under the empty content.
        Json::Reader().parse(line.toStdString(), chat);
        ++m_shownChats[chat["content"].asString()];
    });
}

void BroadcastUnderFaults::TearDown() {
    if (m_controller) {
        // m_controller is null when SetUp stopped before creating it.
        m_controller->app_close();
    }
    m_healthFeed.reset();
    m_health.reset();
    // Each global is cleared before its object is destroyed, so nothing reaches a freed object
    // through it.
    g_directOpt = nullptr;
    m_controller.reset();
    imcore::IMManager::get().Uninit();
    g_webApi = nullptr;
    m_webApi.reset();
    g_userInfo = nullptr;
    m_session.reset();
    platform::setMessageBoxRecorder({});
    // This is empty when SetUp stopped before saving the folder; the working folder is then left
    // as it is.
    if (!m_previousFolder.isEmpty()) {
        QDir::setCurrent(m_previousFolder);
    }
}

void BroadcastUnderFaults::writeFile(const QString& name, const std::string& text) {
    QFile file(m_folder.path() + "/" + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.c_str());
}

void BroadcastUnderFaults::goLiveWithTheCamera(const QString& roomId) {
    ASSERT_EQ(m_controller->direct_login("13900000001", "demo1234", true, false), 0);
    ASSERT_TRUE(eventually(
        [this] { return !m_platform->requestsTo("live/pcUpdateGroupId").empty(); }, kPatienceMs))
        << m_messageBoxes.join(" | ").toStdString();
    // Each spy is created before the call that may emit its signal, so an emission during the call
    // is still caught.
    QSignalSpy ready(m_controller.get(), &DirectOpt::direct_isok);
    ASSERT_TRUE(m_controller->set_room(roomId));
    ASSERT_TRUE(ready.wait(kPatienceMs)) << m_messageBoxes.join(" | ").toStdString();
    QSignalSpy cameraOpened(m_controller.get(), &DirectOpt::open_cameraed);
    m_controller->set_open_camera(true);
    ASSERT_TRUE(cameraOpened.wait(kPatienceMs));
    ASSERT_TRUE(m_controller->star_direct(0));
    // This condition runs on the GUI thread through qWaitFor rather than on eventually's checker
    // thread.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_session->streamUrl.empty(); }, kPatienceMs))
        << m_messageBoxes.join(" | ").toStdString();
    m_liveId = m_session->liveId;
    // Waits for exactly one publisher and records its identifier for publishingSince. The write
    // happens on the checker thread, which has been joined by the time eventually returns.
    ASSERT_TRUE(eventually(
        [this] {
            const Json::Value publishers = m_platform->adminGet("media/publishers");
            if (publishers.size() != 1) {
                return false;
            }
            m_publisherIdentifier = publishers[0]["identifier"].asString();
            return true;
        },
        kPatienceMs));
}

bool BroadcastUnderFaults::eventually(const std::function<bool()>& check, int patienceMs) {
    std::atomic<bool> done{false};
    std::atomic<bool> givenUp{false};
    // The checker polls every 100 ms while qWaitFor keeps the GUI event loop turning. A check
    // still running when patience runs out finishes before join returns.
    std::thread checker([&] {
        while (!givenUp && !done) {
            try {
                done = check();
            } catch (const std::exception&) {
                // An admin request that failed is one more "not yet".
            }
            if (!done) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
    });
    const bool observed = QTest::qWaitFor([&] { return done.load(); }, patienceMs);
    givenUp = true;
    checker.join();
    // done also counts a check that succeeded between the timeout and the join.
    return observed || done;
}

void BroadcastUnderFaults::injectViewerChat(const std::string& text) {
    Json::Value data(Json::objectValue);
    data["userId"] = "70001";
    data["userNick"] = "viewer";
    data["sex"] = "1";
    data["userPic"] = "";
    data["content"] = text;
    Json::Value element(Json::objectValue);
    element["desc"] = "chat";
    element["data"] = data;
    Json::Value body(Json::objectValue);
    body["liveId"] = m_liveId;
    body["elements"] = Json::Value(Json::arrayValue);
    body["elements"].append(element);
    // The request goes through offGui, so the GUI thread keeps handling the relayed message while
    // the admin request runs.
    const Json::Value relayed = offGui([&] { return m_platform->adminPost("im/messages", body); });
    ASSERT_EQ(relayed["state"].asString(), "sent") << relayed.toStyledString();
}

int BroadcastUnderFaults::timesShown(const std::string& text) const {
    const auto found = m_shownChats.find(text);
    return found == m_shownChats.end() ? 0 : found->second;
}

std::string BroadcastUnderFaults::publishingSince() const {
    for (const Json::Value& publisher : m_platform->adminGet("media/publishers")) {
        if (publisher["identifier"].asString() == m_publisherIdentifier) {
            return publisher["since"].asString();
        }
    }
    // Empty when no publisher has the recorded identifier.
    return std::string();
}
