/*
 * Reads and writes the section "default" of an INI file through the platform's profile functions.
 * Keys and most values pass through the ANSI code page, while the share choice is kept as wide
 * text. read() builds ClientSettings from every key, each with its built-in default. The remember
 * helpers write only when a value changed, so an unchanged file is not touched.
 */
#include "settings/ConfigFile.h"

#include <QDir>
#include <QString>
#include <cstdlib>

#include "platform/AnsiCodePage.h"
#include "platform/IniProfile.h"

namespace {
// Every read and write uses this one section.
const std::wstring kSection = L"default";
// The Windows profile reader's buffer: one character is the terminator, so values keep 259.
constexpr std::size_t kValueBufferChars = 260;

// Keys and defaults are widened from the ANSI code page, since the profile functions take wide
// strings.
std::wstring wide(const char* text) {
    return platform::ansiToWide(text);
}
}  // namespace

ConfigFile::ConfigFile(std::wstring path) : m_path(std::move(path)) {}

// The path is fixed from the working directory at the moment of the call; a later change of
// directory does not move it.
ConfigFile ConfigFile::inWorkingDirectory() {
    return ConfigFile((QDir::currentPath() + QStringLiteral("/config.ini")).toStdWString());
}

// The value comes back wide, at most 259 characters, and is narrowed back to the code page.
std::string ConfigFile::readValue(const char* key, const char* defaultValue) const {
    return platform::wideToAnsi(platform::readProfileString(kSection, wide(key), wide(defaultValue),
                                                            kValueBufferChars, m_path));
}

void ConfigFile::writeValue(const char* key, const std::string& value) const {
    platform::writeProfileString(kSection, wide(key), platform::ansiToWide(value), m_path);
}

ClientSettings ConfigFile::read() const {
    ClientSettings settings;
    settings.apiBaseUrl = readValue("url", defaultApiBaseUrl);
    settings.user = readValue("user", "");
    // atoi gives 0 for text that is not a number, e.g. classid=abc gives classId 0.
    settings.classId = std::atoi(readValue("classid", defaultClassId).c_str());
    settings.appIdText = readValue("appid", defaultAppId);
    // appIdText keeps the text as written; atoi stops at the first non-digit, so "14000x" gives
    // 14000.
    settings.appId = std::atoi(settings.appIdText.c_str());
    settings.accountType = readValue("acctype", defaultAccountType);
    settings.mic = readValue("mic", "");
    settings.camera = readValue("camera", "");
    settings.chatToken = readValue("chattoken", defaultChatToken);
    settings.passwordSalt = readValue("salt", defaultPasswordSalt);
    settings.webHost = readValue("webhost", defaultWebHost);
    settings.qqShareUrl = readValue("qqshare", defaultQqShareUrl);
    settings.weiboShareUrl = readValue("weiboshare", defaultWeiboShareUrl);
    // Window titles are in any language: kept as Unicode rather than through the code page.
    settings.share = QString::fromStdWString(platform::readProfileString(kSection, L"share", L"",
                                                                         kValueBufferChars, m_path))
                         .toStdString();
    // Only exactly "0" switches recording off: "false" or an empty value both leave it on.
    settings.localRecording = readValue("local_record", "1") != "0";
    return settings;
}

void ConfigFile::writeUser(const std::string& phone) const {
    writeValue("user", phone);
}
void ConfigFile::writeMic(const std::string& deviceId) const {
    writeValue("mic", deviceId);
}
void ConfigFile::writeCamera(const std::string& deviceId) const {
    writeValue("camera", deviceId);
}

// Written as wide text, matching how read() takes "share", so window titles survive in any
// language.
void ConfigFile::writeShare(const std::string& choiceText) const {
    platform::writeProfileString(kSection, L"share",
                                 QString::fromStdString(choiceText).toStdWString(), m_path);
}
void ConfigFile::writeLocalRecording(bool on) const {
    writeValue("local_record", on ? "1" : "0");
}

// Not remembering clears the stored user; an unchanged number is not written again.
void ConfigFile::rememberUser(const std::string& previousPhone, const std::string& typedPhone,
                              bool remember) const {
    if (!remember) {
        writeUser(std::string());
    } else if (typedPhone != previousPhone) {
        writeUser(typedPhone);
    }
}

// The start-up id matching means the setting is already in the file, so nothing is written.
void ConfigFile::rememberMic(const std::string& openedId, const std::string& startupId) const {
    if (openedId != startupId) {
        writeMic(openedId);
    }
}

void ConfigFile::rememberCamera(const std::string& openedId, const std::string& startupId) const {
    if (openedId != startupId) {
        writeCamera(openedId);
    }
}
