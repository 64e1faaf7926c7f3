#pragma once

#include <gtest/gtest.h>
#include <json/json.h>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "FaultProxy.h"
#include "GuiStallWatch.h"
#include "MediaServerProcess.h"
#include "PlatformProcess.h"
#include "ProsodyProcess.h"
#include "controller/ConnectionHealth.h"
#include "controller/ConnectionHealthFeed.h"
#include "controller/DirectOpt.h"
#include "session/CUserInfo.h"
#include "video/PaintedItem.h"
#include "webapi/CWebApi.h"

/// One live broadcast through the real controller, against a private Prosody, the platform
/// stand-in with its IM side and the media server, with the client's IM connection and its
/// platform URL running through fault proxies, so that a test can break either link on demand.
///
/// The test's own blocking work (admin requests, restarting servers, reading streams) runs off
/// the GUI thread through offGui() and eventually(), so that GuiStallWatch measures the client
/// alone. Threads: the fixture itself lives on the GUI thread.
class BroadcastUnderFaults : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// Logs in, enters `roomId`, opens the camera and goes live until the stream is announced.
    void goLiveWithTheCamera(const QString& roomId);

    /// Runs `work` on a thread of its own and returns its result, turning the GUI thread's event
    /// loop meanwhile; rethrows what `work` threw.
    template <typename Work>
    auto offGui(Work work) -> decltype(work()) {
        auto result = std::async(std::launch::async, std::move(work));
        const bool finished = QTest::qWaitFor(
            [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
            kOffGuiPatienceMs);
        if (!finished) {
            throw std::runtime_error("the test's own work did not finish");
        }
        return result.get();
    }

    /// True once `check`, run again and again off the GUI thread, answers true within
    /// `patienceMs`.
    bool eventually(const std::function<bool()>& check, int patienceMs);

    /// One chat line of a viewer into the broadcast's group, the way the viewers' page sends it.
    void injectViewerChat(const std::string& text);
    /// How often a chat line with `text` reached the screen (DirectOpt::user_talk_msg).
    int timesShown(const std::string& text) const;

    /// When the media server last accepted the member's stream ("since" of its publisher); empty
    /// while it publishes nothing. Thread-safe against the GUI thread.
    std::string publishingSince() const;

    static constexpr int kPatienceMs = 30000;
    static constexpr int kOffGuiPatienceMs = 120000;

    ProsodyProcess m_prosody;
    MediaServerProcess m_media;
    std::unique_ptr<vantrel::testsupport::PlatformProcess> m_platform;
    std::unique_ptr<vantrel::testsupport::FaultProxy> m_imLink;
    std::unique_ptr<vantrel::testsupport::FaultProxy> m_platformLink;
    QTemporaryDir m_folder;
    QString m_previousFolder;
    std::unique_ptr<CUserInfo> m_session;
    std::unique_ptr<CWebApi> m_webApi;
    std::unique_ptr<DirectOpt> m_controller;
    /// The connection light as the live screen shows it, fed as in the program.
    std::unique_ptr<ConnectionHealth> m_health;
    std::unique_ptr<ConnectionHealthFeed> m_healthFeed;
    /// The worst level the light showed since the test last set it back.
    int m_worstLevel = ConnectionHealth::Green;
    PaintedItem m_mainPicture;
    PaintedItem m_cameraPreview;
    QStringList m_messageBoxes;
    std::map<std::string, int> m_shownChats;
    std::string m_liveId;
    std::string m_publisherIdentifier;
    GuiStallWatch m_stallWatch;

private:
    void writeFile(const QString& name, const std::string& text);
};
