// The teacher's own copy of the broadcast, through the real controller, audio/video library
// and media server: the MP4 in the videos folder plays and lasts as long as the broadcast, after
// a normal end and after the account was taken over elsewhere. (A killed client is the
// end-to-end test's: it needs the client in a process of its own.)
#include <QDir>
#include <QElapsedTimer>

#include "BroadcastFixture.h"
#include "controller/LocalRecording.h"

using namespace broadcasttest;

namespace {

// How long each broadcast of these tests lasts.
constexpr int kBroadcastMs = 6000;

class LocalRecordingRoad : public BroadcastRoad {
protected:
    void SetUp() override {
        // The videos folder of a home of the test's own.
        ASSERT_TRUE(m_home.isValid());
        m_previousHome = qgetenv("HOME");
        m_previousConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_home.path() + "/.config").toUtf8());
        BroadcastRoad::SetUp();
    }

    void TearDown() override {
        BroadcastRoad::TearDown();
        qputenv("HOME", m_previousHome);
        qputenv("XDG_CONFIG_HOME", m_previousConfigHome);
    }

    /// Enters room 20001 with the camera open, then goes live; the clock starts at the start.
    void goLive() {
        logInWithGroup();
        QSignalSpy ready(m_controller.get(), &DirectOpt::direct_isok);
        ASSERT_TRUE(m_controller->set_room("20001"));
        ASSERT_TRUE(ready.wait(kPatienceMs)) << m_messageBoxes.join(" | ").toStdString();
        QSignalSpy cameraOpened(m_controller.get(), &DirectOpt::open_cameraed);
        m_controller->set_open_camera(true);
        ASSERT_TRUE(cameraOpened.wait(kPatienceMs));
        m_controller->setRoomTitle(QStringLiteral("均线/金叉: 复盘"));
        m_live.start();
        ASSERT_TRUE(m_controller->star_direct(0));
    }

    QStringList recordings() const {
        return QDir(m_home.path() + "/Videos/Vantrel")
            .entryList({QStringLiteral("*.mp4")}, QDir::Files, QDir::Name);
    }

    /// The one file of the broadcast plays whole and lasts as long as the broadcast did.
    void expectOneRecordingOfTheBroadcast(double broadcastSeconds) {
        const QStringList files = recordings();
        ASSERT_EQ(files.size(), 1) << files.join(", ").toStdString();
        EXPECT_TRUE(files[0].endsWith(QStringLiteral(" 均线_金叉_ 复盘.mp4")))
            << files[0].toStdString();
        const std::string path = (m_home.path() + "/Videos/Vantrel/" + files[0]).toStdString();
        const mediatest::PlayedFile played = mediatest::playFile(path);
        EXPECT_EQ(played.codecs, (std::set<std::string>{"h264", "aac"}));
        EXPECT_TRUE(played.decodes);
        EXPECT_NEAR(played.seconds, broadcastSeconds, 2.0);
        // The container knows its length too: the file was finished, not cut short.
        EXPECT_NEAR(mediatest::probeDuration(path), broadcastSeconds, 2.0);
    }

    QTemporaryDir m_home;
    QByteArray m_previousHome;
    QByteArray m_previousConfigHome;
    QElapsedTimer m_live;
};

TEST_F(LocalRecordingRoad, ANormalEndLeavesAFinishedFileInTheVideosFolder) {
    goLive();
    EXPECT_TRUE(m_controller->localRecording().recording());
    QTest::qWait(kBroadcastMs);
    ASSERT_TRUE(m_controller->end_direct());
    const double seconds = m_live.elapsed() / 1000.0;
    EXPECT_FALSE(m_controller->localRecording().recording());
    expectOneRecordingOfTheBroadcast(seconds);
    // The summary names the file once its end has come through.
    EXPECT_TRUE(waitFor([this] { return !m_controller->localRecording().summary().isEmpty(); }));
    EXPECT_TRUE(m_controller->localRecording().summary().endsWith(".mp4"));
}

TEST_F(LocalRecordingRoad, ATakeoverElsewhereLeavesAFinishedFile) {
    goLive();
    EXPECT_TRUE(m_controller->localRecording().recording());
    QTest::qWait(kBroadcastMs);
    QSignalSpy loggedOut(m_controller.get(), &DirectOpt::logout);
    Json::Value body(Json::objectValue);
    body["userId"] = m_session->userId;
    m_platform->adminPost("im/kick", body);
    ASSERT_TRUE(loggedOut.wait(kPatienceMs));
    const double seconds = m_live.elapsed() / 1000.0;
    expectOneRecordingOfTheBroadcast(seconds);
}

TEST_F(LocalRecordingRoad, SwitchedOffNothingIsRecordedAndTheSwitchIsRemembered) {
    m_controller->localRecording().setEnabled(false);
    goLive();
    EXPECT_FALSE(m_controller->localRecording().recording());
    QTest::qWait(1000);
    ASSERT_TRUE(m_controller->end_direct());
    EXPECT_TRUE(recordings().isEmpty());
    EXPECT_FALSE(ConfigFile(m_session->configPath).read().localRecording);
}

}  // namespace
