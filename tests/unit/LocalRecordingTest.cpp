// The local recording facade against a library double: when recordings start and stop, what
// the teacher is told, the switch, and the file's name.
#include <avengine/AVError.h>
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "controller/DeviceNotices.h"
#include "controller/LocalRecording.h"

namespace {

class LocalRecordingTest : public ::testing::Test {
protected:
    // Builds the facade over a test backend. start records the path and the minimum free space it
    // was given and returns startResult, which is 0 for success or an error code; stop counts its
    // calls and succeeds. rememberEnabled logs every value the facade asks to persist, and the
    // folder lies inside the temporary home.
    std::unique_ptr<LocalRecording> make(bool enabled, int startResult = 0) {
        LocalRecording::Settings settings;
        settings.folder = m_home.path() + "/Videos/Vantrel";
        settings.enabled = enabled;
        settings.rememberEnabled = [this](bool on) { m_rememberedSwitch.push_back(on); };
        return std::make_unique<LocalRecording>(
            LocalRecording::Backend{
                [this, startResult](const std::string& path, std::uint64_t minFreeBytes) {
                    m_starts.push_back(path);
                    m_minFree = minFreeBytes;
                    return startResult;
                },
                [this] {
                    ++m_stops;
                    return 0;
                }},
            settings, m_notices);
    }

    // It is removed with its contents when the fixture ends, so each test starts with no recording
    // folder.
    QTemporaryDir m_home;
    DeviceNotices m_notices;
    std::vector<std::string> m_starts;
    std::uint64_t m_minFree = 0;
    int m_stops = 0;
    std::vector<bool> m_rememberedSwitch;
};

TEST_F(LocalRecordingTest, RecordsEachBroadcastFromStartToEndInTheVideosFolder) {
    auto recording = make(true);
    recording->broadcastStarted(QStringLiteral("午盘复盘"));
    ASSERT_EQ(m_starts.size(), 1u);
    const QString path = QString::fromStdString(m_starts[0]);
    EXPECT_TRUE(path.startsWith(m_home.path() + "/Videos/Vantrel/")) << m_starts[0];
    EXPECT_TRUE(path.endsWith(QStringLiteral(" 午盘复盘.mp4"))) << m_starts[0];
    EXPECT_TRUE(QDir(m_home.path() + "/Videos/Vantrel").exists());
    // 500 MiB is 524288000 bytes, the same limit the disk-full notices name.
    EXPECT_EQ(m_minFree, 500ull * 1024 * 1024);
    EXPECT_TRUE(recording->recording());

    recording->broadcastEnded();
    EXPECT_EQ(m_stops, 1);
    EXPECT_FALSE(recording->recording());
    // The backend reports the finished file through ended, and summary shows its path with the
    // platform's separators.
    recording->ended(0, {path});
    EXPECT_EQ(recording->summary(), QDir::toNativeSeparators(path));

    // Ending again (the program closing after the end) stops nothing more.
    recording->broadcastEnded();
    EXPECT_EQ(m_stops, 1);
}

TEST_F(LocalRecordingTest, TheSwitchActsWhileLiveAndIsRemembered) {
    auto recording = make(false);
    recording->broadcastStarted(QStringLiteral("早盘"));
    // With the switch off, a broadcast starts no recording; turning the switch on while live
    // starts one at once.
    EXPECT_TRUE(m_starts.empty());
    recording->setEnabled(true);
    EXPECT_EQ(m_starts.size(), 1u);
    recording->setEnabled(false);
    EXPECT_EQ(m_stops, 1);
    recording->setEnabled(true);
    EXPECT_EQ(m_starts.size(), 2u);
    // The first recording's end arrives after the second started: the second still runs.
    recording->ended(0, {"a.mp4"});
    EXPECT_TRUE(recording->recording());
    recording->ended(0, {"b.mp4"});
    EXPECT_FALSE(recording->recording());
    // There is one entry per setEnabled call so far, in order.
    EXPECT_EQ(m_rememberedSwitch, (std::vector<bool>{true, false, true}));

    // Off the air the switch only changes the setting.
    recording->broadcastEnded();
    recording->setEnabled(false);
    recording->setEnabled(true);
    EXPECT_EQ(m_starts.size(), 2u);
}

struct FailureCase {
    const char* name;
    bool atStart;
    int code;
    QString notice;
};

std::ostream& operator<<(std::ostream& out, const FailureCase& row) {
    return out << row.name;
}

class LocalRecordingFailure : public LocalRecordingTest,
                              public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LocalRecordingFailure, IsToldAndNeverStopsTheBroadcast) {
    const FailureCase& row = GetParam();
    // A failure at start comes from the backend's start result; a later failure comes as a nonzero
    // code in ended after a successful start.
    auto recording = make(true, row.atStart ? row.code : 0);
    QSignalSpy notices(&m_notices, &DeviceNotices::noticed);
    recording->broadcastStarted(QStringLiteral("盘中"));
    if (!row.atStart) {
        recording->ended(row.code, {"part.mp4"});
    }
    // Each failure gives exactly one notice, and in both cases the facade no longer counts as
    // recording.
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices[0][0].toString(), row.notice);
    EXPECT_FALSE(recording->recording());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LocalRecordingFailure,
    ::testing::Values(
        FailureCase{"disk_full_at_start", true, avengine::kErrRecordingDiskFull,
                    QStringLiteral("磁盘剩余空间不足 500 MB，本次直播不在本机录像")},
        FailureCase{"unwritable_at_start", true, avengine::kErrRecordingFailed,
                    QStringLiteral("无法写入本机录像文件，本次直播不在本机录像")},
        FailureCase{"disk_full_while_recording", false, avengine::kErrRecordingDiskFull,
                    QStringLiteral("磁盘剩余空间不足 500 MB，本机录像已停止（已录的部分已保存）")},
        FailureCase{"write_failed_while_recording", false, avengine::kErrRecordingFailed,
                    QStringLiteral("本机录像写入失败，已停止（已录的部分已保存）")}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST_F(LocalRecordingTest, AFolderThatCannotBeMadeIsToldAndNothingStarts) {
    // A file where the folder should be.
    QDir(m_home.path()).mkpath("Videos");
    // A plain file at the folder's path makes creating the folder fail.
    QFile blocker(m_home.path() + "/Videos/Vantrel");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto recording = make(true);
    QSignalSpy notices(&m_notices, &DeviceNotices::noticed);
    recording->broadcastStarted(QStringLiteral("盘中"));
    EXPECT_TRUE(m_starts.empty());
    ASSERT_EQ(notices.count(), 1);
    // Only the start of the notice is compared.
    EXPECT_TRUE(notices[0][0].toString().startsWith(QStringLiteral("无法创建本机录像文件夹")));
}

struct NameCase {
    const char* name;
    QString title;
    QString fileName;
};

std::ostream& operator<<(std::ostream& out, const NameCase& row) {
    return out << row.name;
}

class LocalRecordingFileName : public ::testing::TestWithParam<NameCase> {};

TEST_P(LocalRecordingFileName, IsSafeOnEverySystem) {
    // A fixed start makes the date-and-time prefix of the name predictable.
    const QDateTime start(QDate(2026, 12, 13), QTime(9, 30));
    EXPECT_EQ(LocalRecording::fileName(start, GetParam().title), GetParam().fileName);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LocalRecordingFileName,
    ::testing::Values(NameCase{"plain", QStringLiteral("午盘复盘"),
                               QStringLiteral("2026-12-13 09.30 午盘复盘.mp4")},
                      NameCase{"separators", QStringLiteral("../../etc/passwd"),
                               QStringLiteral("2026-12-13 09.30 _.._etc_passwd.mp4")},
                      NameCase{"reserved", QStringLiteral("A股:买?卖*<>|\"\\"),
                               QStringLiteral("2026-12-13 09.30 A股_买_卖______.mp4")},
                      NameCase{"controls_and_blanks", QStringLiteral("  均线\t\n金叉 . "),
                               QStringLiteral("2026-12-13 09.30 均线__金叉.mp4")},
                      NameCase{"nothing_left", QStringLiteral(" ... "),
                               QStringLiteral("2026-12-13 09.30 直播.mp4")},
                      NameCase{"long", QString(200, QChar(0x80A1)),
                               QStringLiteral("2026-12-13 09.30 ") + QString(80, QChar(0x80A1)) +
                                   ".mp4"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return info.param.name; });

}  // namespace
