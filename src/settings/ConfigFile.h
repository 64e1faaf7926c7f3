#pragma once

#include <string>

/// The values config.ini holds, after defaults were applied.
struct ClientSettings {
    std::string apiBaseUrl;
    std::string user;
    int classId = 0;
    std::string appIdText;
    int appId = 0;
    std::string accountType;
    std::string mic;
    std::string camera;
    std::string chatToken;
    std::string passwordSalt;
    std::string webHost;
    std::string qqShareUrl;
    std::string weiboShareUrl;
    /// What the screen share showed last (UTF-8, in the controller's ShareChoice text form);
    /// empty for the whole primary monitor.
    std::string share;
    /// Whether broadcasts are also recorded to a local file (on unless switched off).
    bool localRecording = true;
};

/// config.ini: the section "default" of an INI file that tells the client where the platform is,
/// which IM/AV application it belongs to, and remembers the last user, microphone and camera.
///
/// Values pass through the system's ANSI code page and are cut to 259 characters, as the Windows
/// profile reader does with its 260-character buffer. A missing file or key gives the default.
/// Writes go straight to the file and fail silently (the file is then left as it was).
class ConfigFile {
public:
    explicit ConfigFile(std::wstring path);
    /// config.ini in the process's current working directory.
    static ConfigFile inWorkingDirectory();

    const std::wstring& path() const { return m_path; }
    ClientSettings read() const;

    void writeUser(const std::string& phone) const;
    void writeMic(const std::string& deviceId) const;
    void writeCamera(const std::string& deviceId) const;
    /// Remembers the share choice (UTF-8 text) and the local recording switch.
    void writeShare(const std::string& choiceText) const;
    void writeLocalRecording(bool on) const;

    /// After a successful web login: remembers `typedPhone` when `remember` is set and it differs
    /// from `previousPhone` (the number held before the attempt), forgets the user otherwise.
    void rememberUser(const std::string& previousPhone, const std::string& typedPhone,
                      bool remember) const;
    /// After a device opened: stores its id unless it equals the one read at start-up.
    void rememberMic(const std::string& openedId, const std::string& startupId) const;
    void rememberCamera(const std::string& openedId, const std::string& startupId) const;

    // Built-in values for a key that config.ini does not set.
    static constexpr const char* defaultApiBaseUrl = "http://127.0.0.1:17080/";
    static constexpr const char* defaultClassId = "100001";
    static constexpr const char* defaultAppId = "1400012345";
    static constexpr const char* defaultAccountType = "8842";
    static constexpr const char* defaultChatToken = "KWTLZMQBRNHXVJC";
    static constexpr const char* defaultPasswordSalt = "qorvexa";
    static constexpr const char* defaultWebHost = "127.0.0.1:17080";
    static constexpr const char* defaultQqShareUrl = "http://127.0.0.1:17080/";
    static constexpr const char* defaultWeiboShareUrl = "http://127.0.0.1:17080/";

private:
    std::string readValue(const char* key, const char* defaultValue) const;
    void writeValue(const char* key, const std::string& value) const;

    std::wstring m_path;
};
