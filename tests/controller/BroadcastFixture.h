#pragma once
// A controller wired as start-up does it, with the real servers of a broadcast around it:
// Prosody, the platform stand-in with its IM side, the media server, and the audio/video library
// (whose sound server is the one scripts/with-pulseaudio starts for the run).
#include <gtest/gtest.h>
#include <imcore/IMConfig.h>
#include <imcore/IMManager.h>
#include <json/reader.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <memory>
#include <set>

#include "MediaServerProcess.h"
#include "MediaTools.h"
#include "PlatformProcess.h"
#include "ProsodyProcess.h"
#include "app/Globals.h"
#include "controller/DirectOpt.h"
#include "platform/MessageBox.h"
#include "session/CUserInfo.h"
#include "video/PaintedItem.h"
#include "webapi/CWebApi.h"

namespace broadcasttest {

inline constexpr int kPatienceMs = 20000;
// The period of every poll in these tests, instead of seconds in the product.
inline constexpr int kQuickPollingMs = 50;

inline LivePolling::Intervals quickPolling() {
    const std::chrono::milliseconds quick(kQuickPollingMs);
    LivePolling::Intervals intervals;
    intervals.heartbeat = quick;
    intervals.audience = quick;
    intervals.questions = quick;
    intervals.microphone = quick;
    return intervals;
}

inline Json::Value parsed(const QString& text) {
    Json::Value value;
    Json::Reader().parse(text.toStdString(), value);
    return value;
}

/// pactl's answer, for the sound server the test runs against (scripts/with-pulseaudio).
inline QString pactl(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

class BroadcastRoad : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<std::string> arguments{"--prosody-dir", m_prosody.folder(), "--im-port",
                                           std::to_string(m_prosody.port())};
        const std::vector<std::string> mediaArguments = m_media.platformArgs();
        arguments.insert(arguments.end(), mediaArguments.begin(), mediaArguments.end());
        m_platform = std::make_unique<vantrel::testsupport::PlatformProcess>("", false, arguments);
        ASSERT_TRUE(m_platform->running()) << m_platform->startError();
        m_media.start(m_platform->port());
        ASSERT_TRUE(m_folder.isValid());
        m_previousFolder = QDir::currentPath();
        QDir::setCurrent(m_folder.path());
        writeFile("config.ini", "[default]\r\nurl=" + m_platform->baseUrl() + "\r\n");
        std::string serviceUrl = m_platform->baseUrl();
        serviceUrl.pop_back();
        writeFile("avengine.ini", "[xmpp]\nport=" + std::to_string(m_prosody.port()) +
                                      "\n[media]\nservice_url=" + serviceUrl +
                                      "\nrtmp_url=" + m_media.rtmpUrl() + "\n");
        platform::setMessageBoxRecorder(
            [this](const QString&, const QString& text) { m_messageBoxes << text; });

        imcore::IMConfig im;
        im.port = m_prosody.port();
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
    }

    void TearDown() override {
        m_controller->app_close();
        g_directOpt = nullptr;
        m_controller.reset();
        imcore::IMManager::get().Uninit();
        g_webApi = nullptr;
        m_webApi.reset();
        g_userInfo = nullptr;
        m_session.reset();
        platform::setMessageBoxRecorder({});
        QDir::setCurrent(m_previousFolder);
    }

    void writeFile(const QString& name, const std::string& text) {
        QFile file(m_folder.path() + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.c_str());
    }

    bool waitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, kPatienceMs); }

    /// Waits until a standard player reads the teacher's picture and sound at `url` (a playlist
    /// is served once its first fragment is complete).
    bool playsPictureAndSound(const std::string& url) {
        return waitFor([&] {
            return mediatest::probeCodecs(url, 10) == std::set<std::string>{"h264", "aac"};
        });
    }

    /// True when the stand-in runs no channel and no recording, and the media server serves no
    /// playlist at `announcedUrl`.
    bool nothingOfTheBroadcastRuns(const std::string& announcedUrl) {
        for (const char* records : {"media/channels", "media/recordings"}) {
            for (const Json::Value& record : m_platform->adminGet(records)) {
                if (record["running"].asBool()) {
                    return false;
                }
            }
        }
        return mediatest::probeCodecs(announcedUrl, 5).empty();
    }

    /// Logs in, enters the room, opens the camera and goes live until the push has answered.
    void goLiveWithTheCamera(const QString& roomId) {
        logInWithGroup();
        QSignalSpy ready(m_controller.get(), &DirectOpt::direct_isok);
        ASSERT_TRUE(m_controller->set_room(roomId));
        ASSERT_TRUE(ready.wait(kPatienceMs)) << m_messageBoxes.join(" | ").toStdString();
        QSignalSpy cameraOpened(m_controller.get(), &DirectOpt::open_cameraed);
        m_controller->set_open_camera(true);
        ASSERT_TRUE(cameraOpened.wait(kPatienceMs));
        ASSERT_TRUE(m_controller->star_direct(0));
        ASSERT_TRUE(waitFor([this] { return !m_session->streamUrl.empty(); }))
            << m_messageBoxes.join(" | ").toStdString();
    }

    bool requested(const std::string& route) { return !m_platform->requestsTo(route).empty(); }

    /// Logs in and waits until the room's group exists and the platform knows it.
    void logInWithGroup() {
        ASSERT_EQ(m_controller->direct_login("13900000001", "demo1234", true, false), 0);
        ASSERT_TRUE(waitFor([this] { return requested("live/pcUpdateGroupId"); }))
            << m_messageBoxes.join(" | ").toStdString();
        ASSERT_FALSE(m_session->groupId.empty());
    }

    void injectViewerMessage(const Json::Value& elements) {
        Json::Value body(Json::objectValue);
        body["liveId"] = m_session->liveId;
        body["elements"] = elements;
        const Json::Value relayed = m_platform->adminPost("im/messages", body);
        ASSERT_EQ(relayed["state"].asString(), "sent") << relayed.toStyledString();
    }

    ProsodyProcess m_prosody;
    MediaServerProcess m_media;
    std::unique_ptr<vantrel::testsupport::PlatformProcess> m_platform;
    QTemporaryDir m_folder;
    QString m_previousFolder;
    std::unique_ptr<CUserInfo> m_session;
    std::unique_ptr<CWebApi> m_webApi;
    std::unique_ptr<DirectOpt> m_controller;
    PaintedItem m_mainPicture;
    PaintedItem m_cameraPreview;
    QStringList m_messageBoxes;
};

}  // namespace broadcasttest
