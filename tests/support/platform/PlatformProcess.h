#pragma once

#include "PlatformHttp.h"

#include <json/json.h>

#include <sys/types.h>
#include <string>
#include <vector>

namespace vantrel::testsupport {

/// One request as the stand-in received it.
struct RecordedRequest {
    std::string method;
    std::string path;   ///< as sent, e.g. "//live/myLiveRoom"
    std::string route;  ///< without leading slashes, e.g. "live/myLiveRoom"
    std::string body;   ///< exact bytes
    FormPairs fields;   ///< decoded exact bytes, in the order sent

    /// The first field called `name`; empty when absent.
    std::string field(const std::string& name) const;
    bool hasField(const std::string& name) const;
};

/// A misbehaviour forced onto one API route ("*" for all), see the stand-in's README.
struct FaultSpec {
    std::string path;   ///< route, with or without leading slashes
    int delayMs = 0;    ///< answer late (the request is still served)
    bool drop = false;  ///< close the connection without a reply
    int status = 0;     ///< answer with this HTTP status instead
    std::string body;   ///< "", "malformed" or "oversized" body instead of the reply
    int times = -1;     ///< requests it applies to; -1 until cleared
};

/// Runs `vantrel-platform` from the build's bin folder on a free loopback port for one test and
/// stops it (SIGTERM, then wait) when destroyed. Admin helpers throw std::runtime_error when the
/// stand-in cannot be reached or refuses the request.
///
/// Threading: use one object from one thread. Ownership: owns the child process.
/// Note: the request log holds the login's password digest as sent; never print it.
/// `text` parsed as JSON; a null value when it is not JSON.
Json::Value parseJson(const std::string& text);

/// The password digest a client sends at login: MD5 of the salt followed by the password, as
/// 32 lowercase hex digits.
std::string loginDigest(const std::string& password, const std::string& salt = "qorvexa");

class PlatformProcess {
public:
    /// Starts the server. `dataFile` empty: built-in demo data; `persist`: changes are written
    /// back to `dataFile` (created from the demo data when missing); `extraArgs` are appended to
    /// the command line (e.g. "--prosody-dir", DIR, "--im-port", N). Check running() after.
    explicit PlatformProcess(const std::string& dataFile = std::string(), bool persist = false,
                             const std::vector<std::string>& extraArgs = {});
    ~PlatformProcess();
    PlatformProcess(const PlatformProcess&) = delete;
    PlatformProcess& operator=(const PlatformProcess&) = delete;

    bool running() const { return m_pid > 0; }
    const std::string& startError() const { return m_error; }
    int port() const { return m_port; }
    /// "http://127.0.0.1:PORT/"
    std::string baseUrl() const;

    /// SIGTERM and wait; returns the exit status (-1 when it did not exit normally).
    int stop();

    /// Posts a url-form body built from `fields` to `route` (leading slashes kept as given).
    HttpResult post(const std::string& route, const FormPairs& fields) const;
    /// The parsed JSON reply of post(); null when there is no parsable reply.
    Json::Value postJson(const std::string& route, const FormPairs& fields) const;

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requestsTo(const std::string& route) const;
    void clearRequests() const;

    void setFault(const FaultSpec& fault) const;
    void clearFaults() const;

    /// Returns the new question's askId.
    std::string injectQuestion(const std::string& liveId, const std::string& accountId,
                               const std::string& acountName, const std::string& content) const;
    void injectViewer(const std::string& liveId, const std::string& userId,
                      const std::string& nickName, long long thisCostCount) const;
    void setStatistics(const std::string& liveId, long long coin, long long allOnLine) const;
    void setNotice(const std::string& title, const std::string& url) const;
    /// Sets the version record; "archive": a name given to uploadArchive fills "uploadURL" and
    /// "archiveSha256". Returns the record as served.
    Json::Value setVersion(const Json::Value& record) const;
    /// Stores an update archive; returns {"url", "sha256", "size"}.
    Json::Value uploadArchive(const std::string& name, const std::string& bytes) const;

    /// Read-backs: "chats", "events", "errors", "appointments", "lives", "rooms", "faults".
    Json::Value readBack(const std::string& what) const { return adminGet(what); }

    /// The "data" of an admin GET or POST ("admin/" is prepended to `route`).
    Json::Value adminGet(const std::string& route) const;
    Json::Value adminPost(const std::string& route,
                          const Json::Value& body = Json::Value(Json::objectValue)) const;

private:
    pid_t m_pid = -1;
    int m_port = 0;
    std::string m_error;
};

}  // namespace vantrel::testsupport
