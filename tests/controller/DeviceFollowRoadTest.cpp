// Devices that come and go during a broadcast, through the real controller and audio/video
// library: a microphone of the run's sound server unplugged and plugged back, and the
// test-pattern camera through its plug hook (V4L2 cameras cannot be plugged in a test).
#include "BroadcastFixture.h"
#include "controller/DeviceNotices.h"
#include "session/av/SdkWrapper.h"

using namespace broadcasttest;

namespace {

/// A null source of the run's sound server that stands for a USB headset: loaded on
/// construction, unloaded by unplug() and at the end of the test.
class PluggableMicrophone {
public:
    explicit PluggableMicrophone(const QString& name) : m_name(name) { plugIn(); }
    ~PluggableMicrophone() { unplug(); }
    PluggableMicrophone(const PluggableMicrophone&) = delete;
    PluggableMicrophone& operator=(const PluggableMicrophone&) = delete;

    void plugIn() {
        m_module = pactl({"load-module", "module-null-source", "source_name=" + m_name,
                          "description=" + m_name});
    }
    void unplug() {
        if (!m_module.isEmpty()) {
            pactl({"unload-module", m_module});
            m_module.clear();
        }
    }
    bool loaded() const { return !m_module.isEmpty(); }
    std::string deviceId() const { return "pulse:source:" + m_name.toStdString(); }

private:
    const QString m_name;
    QString m_module;
};

/// The index of `deviceId` in a device list as the controller hands it to QML; -1 if absent.
int indexIn(const QString& listText, const std::string& deviceId) {
    const Json::Value list = parsed(listText);
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        if (list[i]["device_id"].asString() == deviceId) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

class DevicesComeAndGo : public BroadcastRoad {
protected:
    void SetUp() override {
        BroadcastRoad::SetUp();
        m_micOpened = std::make_unique<QSignalSpy>(m_controller.get(), &DirectOpt::open_miced);
    }

    /// Waits for the `count`th notice and answers it (empty when none came).
    QString noticeNumber(QSignalSpy& notices, int count) {
        if (!waitFor([&] { return notices.count() >= count; })) {
            return QString();
        }
        return notices.at(count - 1).at(0).toString();
    }

    /// Waits until `deviceId` is the current microphone and an open of it was reported after
    /// the `from`th report of the controller.
    bool micOpenedAfter(int from, const std::string& deviceId) {
        return waitFor([&] {
            return m_session->avWrapper.currentMicId() == deviceId && m_micOpened->count() > from &&
                   m_micOpened->last().at(0).toBool();
        });
    }
    int micReports() const { return m_micOpened->count(); }

    QString folderFile(const QString& name) {
        QFile file(m_folder.path() + "/" + name);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    /// True while the broadcast announced as `announced` still runs.
    bool stillLive(const std::string& announced) {
        return m_controller->is_direct() && m_session->streamUrl == announced &&
               !requested("live/pcEndLive");
    }

    std::unique_ptr<QSignalSpy> m_micOpened;
};

TEST_F(DevicesComeAndGo, AMicrophoneUnpluggedWhileLiveFallsBackAndIsTakenBackWhenItReturns) {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        << "run under scripts/with-pulseaudio";
    PluggableMicrophone headset("usb_headset");
    ASSERT_TRUE(headset.loaded());
    QSignalSpy microphones(m_controller.get(), &DirectOpt::mic_list);
    goLiveWithTheCamera("20001");
    const std::string announced = m_session->streamUrl;
    ASSERT_FALSE(microphones.isEmpty());
    const int headsetIndex = indexIn(microphones.last().at(0).toString(), headset.deviceId());
    ASSERT_GE(headsetIndex, 0);
    m_controller->set_mic(headsetIndex);
    m_controller->set_open_mic(true);
    ASSERT_TRUE(micOpenedAfter(0, headset.deviceId()));
    QSignalSpy notices(&m_controller->deviceNotices(), &DeviceNotices::noticed);
    QSignalSpy relists(&m_controller->deviceNotices(), &DeviceNotices::listsChanged);

    // Unplugged: the default microphone takes over, the teacher is told, the broadcast goes on.
    int reports = micReports();
    headset.unplug();
    const QString lost = noticeNumber(notices, 1);
    EXPECT_TRUE(lost.contains("usb_headset") && lost.contains("已断开")) << lost.toStdString();
    EXPECT_TRUE(micOpenedAfter(reports, "pulse:source:test_source"));
    EXPECT_TRUE(waitFor([&] {
        return !relists.isEmpty() &&
               indexIn(relists.last().at(0).toString(), headset.deviceId()) < 0;
    }));
    EXPECT_TRUE(stillLive(announced));
    EXPECT_TRUE(folderFile("config.ini").contains("usb_headset"))
        << "the fallback is not remembered";

    // Back again: taken back, told once more, still live with picture and sound.
    reports = micReports();
    headset.plugIn();
    const QString back = noticeNumber(notices, 2);
    EXPECT_TRUE(back.contains("usb_headset") && back.contains("已恢复")) << back.toStdString();
    EXPECT_TRUE(micOpenedAfter(reports, headset.deviceId()));
    EXPECT_GE(indexIn(relists.last().at(0).toString(), headset.deviceId()), 0);
    EXPECT_TRUE(stillLive(announced));
    EXPECT_TRUE(playsPictureAndSound(announced)) << announced;
    EXPECT_EQ(notices.count(), 2) << "each change is told once";
}

TEST_F(DevicesComeAndGo, AnotherMicrophoneChosenMeanwhileIsKeptWhenTheLostOneReturns) {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        << "run under scripts/with-pulseaudio";
    PluggableMicrophone headset("usb_headset");
    PluggableMicrophone desk("desk_mic");
    QSignalSpy microphones(m_controller.get(), &DirectOpt::mic_list);
    goLiveWithTheCamera("20001");
    m_controller->set_mic(indexIn(microphones.last().at(0).toString(), headset.deviceId()));
    m_controller->set_open_mic(true);
    ASSERT_TRUE(micOpenedAfter(0, headset.deviceId()));
    QSignalSpy notices(&m_controller->deviceNotices(), &DeviceNotices::noticed);
    QSignalSpy relists(&m_controller->deviceNotices(), &DeviceNotices::listsChanged);

    headset.unplug();
    ASSERT_FALSE(noticeNumber(notices, 1).isEmpty());
    ASSERT_FALSE(relists.isEmpty());
    // The teacher picks the desk microphone from the list he now sees.
    const int reports = micReports();
    m_controller->set_mic(indexIn(relists.last().at(0).toString(), desk.deviceId()));
    m_controller->set_open_mic(true);
    ASSERT_TRUE(micOpenedAfter(reports, desk.deviceId()));

    const int relistsBefore = relists.count();
    headset.plugIn();
    ASSERT_TRUE(waitFor([&] { return relists.count() > relistsBefore; }));
    EXPECT_EQ(m_session->avWrapper.currentMicId(), desk.deviceId());
    EXPECT_EQ(notices.count(), 1) << notices.last().at(0).toString().toStdString();
}

TEST_F(DevicesComeAndGo, ACameraUnpluggedWhileLiveFreezesItsPictureAndComesBack) {
    const QString presence = m_folder.path() + "/camera-present";
    writeFile("camera-present", "\n");
    QFile libraryConfig(m_folder.path() + "/avengine.ini");
    ASSERT_TRUE(libraryConfig.open(QIODevice::Append));
    libraryConfig.write(("[test_pattern]\npresence_file=" + presence + "\n").toUtf8());
    libraryConfig.close();
    goLiveWithTheCamera("20001");
    const std::string announced = m_session->streamUrl;
    QSignalSpy notices(&m_controller->deviceNotices(), &DeviceNotices::noticed);

    ASSERT_TRUE(QFile::remove(presence));
    const QString lost = noticeNumber(notices, 1);
    EXPECT_TRUE(lost.contains("画面已暂停")) << lost.toStdString();
    // The last picture stays: the test pattern's clock and bars would otherwise move.
    const QImage frozen = m_mainPicture.currentImage();
    QTest::qWait(400);
    EXPECT_EQ(m_mainPicture.currentImage(), frozen);
    EXPECT_TRUE(stillLive(announced));

    writeFile("camera-present", "\n");
    const QString back = noticeNumber(notices, 2);
    EXPECT_TRUE(back.contains("已恢复")) << back.toStdString();
    EXPECT_TRUE(waitFor([&] { return m_mainPicture.currentImage() != frozen; }));
    EXPECT_TRUE(stillLive(announced));
}

}  // namespace
