// The whole road of a broadcast through the real controller, against Prosody, the platform
// stand-in with its IM side, the media server, and the audio/video library.
#include "BroadcastFixture.h"

using namespace broadcasttest;

namespace {

QString sourceVolume(const std::string& deviceId) {
    const QString source = QString::fromStdString(deviceId).section(':', 2);
    return pactl({QStringLiteral("get-source-volume"), source});
}

void setSourceVolume(const std::string& deviceId, const char* volume) {
    pactl({QStringLiteral("set-source-volume"), QString::fromStdString(deviceId).section(':', 2),
           QString::fromLatin1(volume)});
}

Json::Value viewerData(const std::string& userId, const std::string& nick,
                       const std::string& content) {
    Json::Value data(Json::objectValue);
    data["userId"] = userId;
    data["userNick"] = nick;
    data["sex"] = "1";
    data["userPic"] = "";
    data["content"] = content;
    return data;
}

TEST_F(BroadcastRoad, FromLoginThroughALiveBroadcastToItsEnd) {
    logInWithGroup();

    // A room whose last broadcast is over is created anew, then the room is entered.
    QSignalSpy ready(m_controller.get(), &DirectOpt::direct_isok);
    QSignalSpy cameras(m_controller.get(), &DirectOpt::camera_list);
    ASSERT_TRUE(m_controller->set_room("20003"));
    ASSERT_TRUE(requested("live/pcCreateLive"));
    ASSERT_TRUE(ready.wait(kPatienceMs)) << m_messageBoxes.join(" | ").toStdString();
    ASSERT_EQ(cameras.count(), 1);
    const Json::Value cameraList = parsed(cameras.at(0).at(0).toString());
    ASSERT_GE(cameraList.size(), 1u);
    EXPECT_TRUE(waitFor([this] { return requested("live/updateRoomLiving"); }))
        << "the first heartbeat goes out at once";

    // The camera opens, is remembered, and its frames reach both items.
    QSignalSpy cameraOpened(m_controller.get(), &DirectOpt::open_cameraed);
    m_controller->set_open_camera(true);
    ASSERT_TRUE(cameraOpened.wait(kPatienceMs));
    EXPECT_TRUE(cameraOpened.last().at(0).toBool());
    EXPECT_TRUE(waitFor([this] {
        return !m_cameraPreview.currentImage().isNull() && !m_mainPicture.currentImage().isNull();
    }));

    // Going live with the camera: the push starts and its play address is announced.
    ASSERT_TRUE(m_controller->star_direct(0));
    EXPECT_TRUE(requested("live/pcStartLive"));
    ASSERT_TRUE(waitFor([this] { return !m_session->streamUrl.empty(); }))
        << m_messageBoxes.join(" | ").toStdString();
    ASSERT_TRUE(waitFor([this] {
        for (const auto& post : m_platform->requestsTo("imvisitor/chat")) {
            if (post.field("content").find("\"stream\"") != std::string::npos) {
                return true;
            }
        }
        return false;
    }));
    EXPECT_TRUE(m_controller->is_direct());

    // What was announced plays on a standard player: the teacher's picture and his sound.
    const std::string cameraStream = m_session->streamUrl;
    EXPECT_TRUE(playsPictureAndSound(cameraStream)) << cameraStream;

    // Viewers' activity arrives as the screen's signals, in the shapes QML reads.
    QSignalSpy chats(m_controller.get(), &DirectOpt::user_talk_msg);
    QSignalSpy gifts(m_controller.get(), &DirectOpt::user_gift);
    QSignalSpy redPacks(m_controller.get(), &DirectOpt::user_red_pack);
    QSignalSpy arrivals(m_controller.get(), &DirectOpt::user_enter);
    QSignalSpy mutes(m_controller.get(), &DirectOpt::user_shut_msg);
    Json::Value elements(Json::arrayValue);
    const auto add = [&elements](const char* desc, const Json::Value& data) {
        Json::Value element(Json::objectValue);
        element["desc"] = desc;
        element["data"] = data.toStyledString();
        elements.append(element);
    };
    Json::Value gift = viewerData("70001", "张三", "4#K线图#3#10");
    gift["giftName"] = "K线图";
    gift["count"] = "3";
    Json::Value shutTarget(Json::objectValue);
    shutTarget["toUserNick"] = "王五";
    add("chat", viewerData("70001", "张三", "老师好"));
    add("newGift", gift);
    add("sendRedpack", viewerData("70002", "Leo 📈", "88"));
    add("room", viewerData("70003", "小王", "70003&2&小王"));
    add("shut", viewerData("10001", "王老师", shutTarget.toStyledString()));
    Json::Value text(Json::objectValue);
    text["type"] = "text";
    text["text"] = "a plain text element is not for the screen";
    elements.append(text);
    injectViewerMessage(elements);
    ASSERT_TRUE(waitFor([&] { return mutes.count() == 1; }));
    ASSERT_EQ(chats.count(), 1);
    EXPECT_EQ(parsed(chats.at(0).at(0).toString())["content"].asString(), "老师好");
    ASSERT_EQ(gifts.count(), 1);
    EXPECT_EQ(parsed(gifts.at(0).at(0).toString())["giftName"].asString(), "K线图");
    ASSERT_EQ(redPacks.count(), 1);
    ASSERT_EQ(arrivals.count(), 1);
    EXPECT_EQ(mutes.at(0).at(0).toString(), QString::fromUtf8("王五"));

    // The teacher's own line travels through the platform and comes back through the group.
    m_controller->send_talk_msg(QString::fromUtf8("今天讲均线 & 量能 = 关键"));
    ASSERT_TRUE(waitFor([&] { return chats.count() == 2; }));
    EXPECT_EQ(parsed(chats.at(1).at(0).toString())["content"].asString(),
              "今天讲均线 & 量能 = 关键");

    // Muting a viewer is posted, relayed and remembered by the platform.
    m_controller->shut_or_out(0, "70001", QString::fromUtf8("张三"), "", "1");
    ASSERT_TRUE(waitFor([&] { return mutes.count() == 2; }));
    EXPECT_EQ(mutes.at(1).at(0).toString(), QString::fromUtf8("张三"));
    EXPECT_TRUE(m_controller->isNoChat("70001"));

    // Questions and audience are polled; a dealt question leaves the open count.
    m_platform->injectQuestion(m_session->liveId, "70001", "张三", "MACD 金叉怎么看？");
    QSignalSpy questions(m_controller.get(), &DirectOpt::getQuestionMessageListSign);
    QSignalSpy counters(m_controller.get(), &DirectOpt::getQuestionMessagesStatusSign);
    m_controller->askMsg_im_timer();
    ASSERT_TRUE(counters.wait(kPatienceMs));
    ASSERT_EQ(questions.count(), 1);
    const Json::Value open = parsed(questions.at(0).at(0).toString());
    ASSERT_EQ(open.size(), 1u);
    EXPECT_TRUE(m_controller->setUserQuessionStatus(
        QString::fromStdString(open[0]["askId"].asString()), "2"));
    m_controller->askMsg_im_timer();
    ASSERT_TRUE(counters.wait(kPatienceMs));
    EXPECT_EQ(parsed(counters.last().at(0).toString())[0]["answerdCount"].asInt(), 1);

    // Switching to the screen stops the camera push first, then pushes the screen.
    m_controller->set_direct_data(1);
    ASSERT_TRUE(waitFor([&] { return m_session->streamUrl != cameraStream; }));
    bool deskAnnounced = false;
    for (const auto& post : m_platform->requestsTo("imvisitor/chat")) {
        deskAnnounced =
            deskAnnounced || post.field("content").find("\"desk\"") != std::string::npos;
    }
    EXPECT_TRUE(deskAnnounced);
    const std::string screenStream = m_session->streamUrl;
    EXPECT_TRUE(playsPictureAndSound(screenStream)) << screenStream;
    EXPECT_TRUE(mediatest::probeCodecs(cameraStream, 5).empty())
        << "the camera's channel ended with the switch";

    // Ending tells the platform and stops the push and the recordings.
    ASSERT_TRUE(m_controller->end_direct());
    EXPECT_TRUE(requested("live/pcEndLive"));
    EXPECT_FALSE(m_controller->is_direct());
    EXPECT_TRUE(waitFor([&] { return nothingOfTheBroadcastRuns(screenStream); }));
    EXPECT_TRUE(m_messageBoxes.isEmpty()) << m_messageBoxes.join(" | ").toStdString();
}

TEST_F(BroadcastRoad, WithoutAStreamKeyThePushFailsAndNothingIsAnnounced) {
    // The library asks for its key where the platform has none to give.
    std::string refusingService = m_platform->baseUrl() + "refusing";
    writeFile("avengine.ini", "[xmpp]\nport=" + std::to_string(m_prosody.port()) +
                                  "\n[media]\nservice_url=" + refusingService +
                                  "\nrtmp_url=" + m_media.rtmpUrl() + "\n");
    logInWithGroup();
    QSignalSpy ready(m_controller.get(), &DirectOpt::direct_isok);
    ASSERT_TRUE(m_controller->set_room("20001"));
    ASSERT_TRUE(ready.wait(kPatienceMs));
    ASSERT_TRUE(m_controller->star_direct(0));

    // The push start is refused (nothing is published), reported, and asked again later.
    ASSERT_TRUE(waitFor([this] {
        for (const auto& report : m_platform->requestsTo("system/errorMsg")) {
            if (report.field("errorCode") == "71006" && report.field("errorType") == "TX") {
                return true;
            }
        }
        return false;
    }));
    EXPECT_TRUE(waitFor([this] { return m_platform->requestsTo("system/errorMsg").size() >= 2; }))
        << "the push is asked again";
    EXPECT_TRUE(m_session->streamUrl.empty());
    for (const auto& post : m_platform->requestsTo("imvisitor/chat")) {
        EXPECT_EQ(post.field("content").find("\"stream\""), std::string::npos);
    }
    EXPECT_EQ(m_platform->adminGet("media/channels").size(), 0u);
    ASSERT_TRUE(m_controller->end_direct());
    EXPECT_EQ(m_platform->adminGet("media/channels").size(), 0u);
}

TEST_F(BroadcastRoad, TheGainOfTheMicrophoneInUseIsPulledBackWithoutAPick) {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        << "run under scripts/with-pulseaudio";
    const QString second =
        pactl({"load-module", "module-null-source", "source_name=second_source"});
    logInWithGroup();
    QSignalSpy ready(m_controller.get(), &DirectOpt::direct_isok);
    QSignalSpy microphones(m_controller.get(), &DirectOpt::mic_list);
    // Every two seconds in the product; a short period here instead of sleeping through it.
    m_controller->livePolling().setIntervals(quickPolling());
    ASSERT_TRUE(m_controller->set_room("20001"));
    ASSERT_TRUE(ready.wait(kPatienceMs));
    const Json::Value listed = parsed(microphones.at(0).at(0).toString());
    ASSERT_EQ(listed.size(), 2u);

    // The microphone made current at room entry is pulled back, though nobody picked it.
    const std::string first = m_session->avWrapper.currentMicId();
    ASSERT_FALSE(first.empty());
    setSourceVolume(first, "130%");
    EXPECT_TRUE(waitFor([&] { return sourceVolume(first).contains(" 80%"); }))
        << sourceVolume(first).toStdString();

    // After a pick of the other one, only that one is pulled back.
    const int otherIndex = listed[0]["device_id"].asString() == first ? 1 : 0;
    m_controller->set_mic(otherIndex);
    const std::string other = m_session->avWrapper.currentMicId();
    ASSERT_NE(other, first);
    setSourceVolume(first, "130%");
    setSourceVolume(other, "130%");
    EXPECT_TRUE(waitFor([&] { return sourceVolume(other).contains(" 80%"); }))
        << sourceVolume(other).toStdString();
    EXPECT_TRUE(sourceVolume(first).contains("130%")) << sourceVolume(first).toStdString();
    pactl({"unload-module", second});
}

TEST_F(BroadcastRoad, ClosingWhileLiveLeavesNothingRunning) {
    goLiveWithTheCamera("20001");
    const std::string announced = m_session->streamUrl;

    // Closing the program ends the broadcast and lets the service answer before logging out.
    m_controller->app_close();
    EXPECT_TRUE(requested("live/pcEndLive"));
    EXPECT_TRUE(nothingOfTheBroadcastRuns(announced));
    const Json::Value recordings = m_platform->adminGet("media/recordings");
    ASSERT_GE(recordings.size(), 1u);
    for (const Json::Value& recording : recordings) {
        EXPECT_GE(recording["files"].size(), 1u) << recording.toStyledString();
    }
}

TEST_F(BroadcastRoad, LoginElsewhereEndsTheSessionAndItsPolling) {
    m_controller->livePolling().setIntervals(quickPolling());
    goLiveWithTheCamera("20001");
    const std::string announced = m_session->streamUrl;
    // The polling runs at its quick rhythm before the session is lost.
    m_platform->clearRequests();
    ASSERT_TRUE(waitFor([this] {
        return m_platform->requestsTo("live/updateRoomLiving").size() >= 2 &&
               m_platform->requestsTo("viewMember/livingMember").size() >= 2;
    }));

    QSignalSpy loggedOut(m_controller.get(), &DirectOpt::logout);
    Json::Value body(Json::objectValue);
    body["userId"] = m_session->userId;
    m_platform->adminPost("im/kick", body);
    ASSERT_TRUE(loggedOut.wait(kPatienceMs));
    EXPECT_TRUE(requested("live/pcEndLive")) << "the running broadcast is ended";
    EXPECT_FALSE(m_controller->is_direct());
    // The service ends what the publisher who is gone left running.
    EXPECT_TRUE(waitFor([&] { return nothingOfTheBroadcastRuns(announced); }));

    // Nothing keeps talking to the platform in the name of the lost session: the polling has
    // ended, and many of its quick periods pass without one of its requests.
    EXPECT_FALSE(m_controller->livePolling().isRunning());
    m_platform->clearRequests();
    QTest::qWait(20 * kQuickPollingMs);
    EXPECT_TRUE(m_platform->requestsTo("viewMember/livingMember").empty());
    EXPECT_TRUE(m_platform->requestsTo("live/updateRoomLiving").empty());
}

}  // namespace
