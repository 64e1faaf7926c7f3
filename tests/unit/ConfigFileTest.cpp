/*
 * Tests ConfigFile against a config.ini in a fresh temporary folder for each test. The tests check
 * what read() gives for a missing, partial or malformed file, how each write and remember call
 * changes the file's text, and that CUserInfo loads the file in the working directory. The fixture
 * helpers read and write raw bytes, so tests can check exact line endings and make hand edits
 * between calls.
 */
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "session/CUserInfo.h"
#include "settings/ConfigFile.h"

namespace {

class ConfigFileTest : public ::testing::Test {
protected:
    // The path is a wide string because ConfigFile takes it that way, and the same path is later
    // compared with CUserInfo's configPath.
    std::wstring configPath() const { return (m_dir.path() + "/config.ini").toStdWString(); }
    // A missing file gives an empty string, since a failed open reads nothing.
    QString configText() const {
        QFile file(m_dir.path() + "/config.ini");
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }
    void writeConfig(const QByteArray& text) const {
        QFile file(m_dir.path() + "/config.ini");
        file.open(QIODevice::WriteOnly);
        file.write(text);
    }

    QTemporaryDir m_dir;
};

TEST_F(ConfigFileTest, MissingFileGivesEveryDefault) {
    const ClientSettings settings = ConfigFile(configPath()).read();
    EXPECT_EQ(settings.apiBaseUrl, ConfigFile::defaultApiBaseUrl);
    EXPECT_EQ(settings.user, "");
    EXPECT_EQ(settings.classId, 100001);
    EXPECT_EQ(settings.appIdText, ConfigFile::defaultAppId);
    EXPECT_EQ(settings.appId, 1400012345);
    EXPECT_EQ(settings.accountType, ConfigFile::defaultAccountType);
    EXPECT_EQ(settings.mic, "");
    EXPECT_EQ(settings.camera, "");
    EXPECT_EQ(settings.chatToken, "KWTLZMQBRNHXVJC");
    EXPECT_EQ(settings.passwordSalt, "qorvexa");
    EXPECT_EQ(settings.share, "");
    EXPECT_TRUE(settings.localRecording);
    EXPECT_FALSE(QFile::exists(m_dir.path() + "/config.ini")) << "reading must not create the file";
}

TEST_F(ConfigFileTest, ReadsEveryKeyOfTheDefaultSectionOnly) {
    // The keys in [other] and [later] are decoys: only the [default] values may be read, and the
    // CRLF line ends must not end up in the values.
    writeConfig(
        "[other]\r\nuser=wrong\r\n"
        "[default]\r\nurl=http://127.0.0.1:9/\r\nuser=13900000001\r\nclassid=42\r\n"
        "appid=77\r\nacctype=1234\r\nmic=mic-1\r\ncamera=cam-2\r\n"
        "[later]\r\nmic=wrong\r\n");
    const ClientSettings settings = ConfigFile(configPath()).read();
    EXPECT_EQ(settings.apiBaseUrl, "http://127.0.0.1:9/");
    EXPECT_EQ(settings.user, "13900000001");
    EXPECT_EQ(settings.classId, 42);
    EXPECT_EQ(settings.appIdText, "77");
    EXPECT_EQ(settings.appId, 77);
    EXPECT_EQ(settings.accountType, "1234");
    EXPECT_EQ(settings.mic, "mic-1");
    EXPECT_EQ(settings.camera, "cam-2");
}

// appIdText keeps the raw text while appId, like classId, falls to 0. classid=x1 shows that a
// leading letter alone is enough for this.
TEST_F(ConfigFileTest, NonNumericIdentifiersReadAsZero) {
    writeConfig("[default]\nappid=abc\nclassid=x1\n");
    const ClientSettings settings = ConfigFile(configPath()).read();
    EXPECT_EQ(settings.appId, 0);
    EXPECT_EQ(settings.appIdText, "abc");
    EXPECT_EQ(settings.classId, 0);
}

TEST_F(ConfigFileTest, LongValueIsCutTo259Characters) {
    const std::string longValue(300, 'm');
    writeConfig(QByteArray("[default]\nmic=") + QByteArray::fromStdString(longValue) + "\n");
    // A 300-character value comes back as exactly its first 259 characters.
    EXPECT_EQ(ConfigFile(configPath()).read().mic, std::string(259, 'm'));
}

TEST_F(ConfigFileTest, WritesKeepTheOtherLinesAndReplaceTheKey) {
    // The leading comment and the url line must stay byte for byte, and mic must be replaced in
    // place rather than added a second time.
    writeConfig("; deployment settings\r\n[default]\r\nurl=http://host/\r\nmic=old\r\n");
    const ConfigFile config(configPath());
    config.writeMic("new-mic");
    config.writeCamera("cam");
    config.writeUser("13900000001");

    const QString text = configText();
    EXPECT_TRUE(text.startsWith("; deployment settings\r\n[default]\r\nurl=http://host/\r\n"));
    EXPECT_EQ(text.count("mic="), 1);
    const ClientSettings settings = config.read();
    EXPECT_EQ(settings.mic, "new-mic");
    EXPECT_EQ(settings.camera, "cam");
    EXPECT_EQ(settings.user, "13900000001");
    EXPECT_EQ(settings.apiBaseUrl, "http://host/");
}

TEST_F(ConfigFileTest, WriteCreatesAMissingFileWithTheSection) {
    // Writing even an empty value creates the file with the [default] header and CRLF line ends.
    ConfigFile(configPath()).writeUser("");
    EXPECT_EQ(configText(), "[default]\r\nuser=\r\n");
}

TEST_F(ConfigFileTest, ChineseValuesSurviveARoundTrip) {
    // A UTF-8 device name with spaces and parentheses must come back unchanged.
    const std::string name = "麦克风 (USB)";
    ConfigFile(configPath()).writeMic(name);
    EXPECT_EQ(ConfigFile(configPath()).read().mic, name);
}

TEST_F(ConfigFileTest, RemembersTheShareChoiceAndTheRecordingSwitch) {
    const ConfigFile config(configPath());
    // A window title in any language, whatever the system's code page.
    const std::string choice = "window:chartpro\t上证指数 日K — Ελληνικά";
    config.writeShare(choice);
    config.writeLocalRecording(false);
    EXPECT_EQ(config.read().share, choice);
    EXPECT_FALSE(config.read().localRecording);
    config.writeLocalRecording(true);
    EXPECT_TRUE(config.read().localRecording);
}

TEST_F(ConfigFileTest, RemembersTheUserOnlyWhenItChanged) {
    const ConfigFile config(configPath());
    // The three calls show the rule. A user that differs from the previous one is written. The
    // same user with remembering on writes nothing. Remembering off clears the stored user.
    config.rememberUser("", "13900000001", true);
    EXPECT_EQ(config.read().user, "13900000001");

    // A second login with the same number writes nothing: a hand edit in between survives.
    writeConfig("[default]\nuser=edited\n");
    config.rememberUser("13900000001", "13900000001", true);
    EXPECT_EQ(config.read().user, "edited");

    // With remembering off the key is emptied even though the user did not change.
    config.rememberUser("13900000001", "13900000001", false);
    EXPECT_EQ(config.read().user, "");
    EXPECT_TRUE(configText().contains("user=\r\n")) << "forgetting keeps the key, empty";
}

TEST_F(ConfigFileTest, RemembersADeviceOnlyWhenItDiffersFromTheStartupOne) {
    writeConfig("[default]\nmic=usb-mic\ncamera=cam-0\n");
    const ConfigFile config(configPath());
    const QString before = configText();
    // Each call passes the device now chosen and the one read at startup; equal pairs must leave
    // the file's text untouched.
    config.rememberMic("usb-mic", "usb-mic");
    config.rememberCamera("cam-0", "cam-0");
    EXPECT_EQ(configText(), before) << "the same devices write nothing";

    config.rememberMic("headset", "usb-mic");
    config.rememberCamera("cam-1", "cam-0");
    EXPECT_EQ(config.read().mic, "headset");
    EXPECT_EQ(config.read().camera, "cam-1");
}

TEST_F(ConfigFileTest, SessionStoreReadsTheWorkingDirectorysFile) {
    writeConfig("[default]\nuser=13900000002\nurl=http://elsewhere/\n");
    const QString previous = QDir::currentPath();
    // CUserInfo finds config.ini through the working directory while it is constructed, so the
    // directory is changed only around the construction and restored before the assertions.
    ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    CUserInfo session;
    QDir::setCurrent(previous);

    EXPECT_EQ(session.phone, "13900000002");
    EXPECT_EQ(session.apiBaseUrl, "http://elsewhere/");
    EXPECT_EQ(session.configPath, configPath());
    // These two come from the session's own initial state, since the file written above sets
    // neither.
    EXPECT_TRUE(session.acceptEnterMsg);
    EXPECT_FALSE(session.contextStarted);
}

}  // namespace
