#pragma once

#include "AdminExtension.h"
#include "PlatformState.h"

#include <httplib.h>
#include <json/json.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

/// The media service that the IM library's push and record requests go to, under "media/":
/// "streamer/start", "streamer/stop", "recorder/start", "recorder/stop". JSON in and out; every
/// answer is HTTP 200 with "code" 0 or one of the codes below and a "message". The caller proves
/// who it is with "Authorization: Bearer <user signature>", which must be the signature that the
/// latest login of the request's "identifier" was given. Also admin routes "media/channels" and
/// "media/recordings" (GET) to read back what was pushed and recorded. Channels and recordings
/// live in memory only; channel ids come from the platform's id counter.
///
/// Threading: any pool thread; its own records are guarded by one mutex, the platform's state by
/// its own.
class MediaService : public AdminExtension {
public:
    /// Codes of refused requests; outside the IM library's own table.
    static constexpr int kSignatureRefused = 71001;  ///< no, or not the current, signature
    static constexpr int kBadRequest = 71002;        ///< body or members missing or malformed
    static constexpr int kUnknownChannel = 71003;    ///< not a running channel of this caller
    static constexpr int kAlreadyRecording = 71004;  ///< that recording runs already
    static constexpr int kNotRecording = 71005;      ///< no such recording runs

    /// Channel ids start above 2^60, beyond what a double holds exactly, so that every reader
    /// of them is made to keep all 64 bits.
    static constexpr uint64_t kChannelIdBase = uint64_t(1) << 60;

    /// `baseUrl`: "http://127.0.0.1:PORT/" of the stand-in, under which play URLs are made.
    MediaService(PlatformState& state, std::string baseUrl);

    /// `route`: the path without leading slashes, starting with "media/".
    void handle(const httplib::Request& request, const std::string& route, const std::string& body,
                httplib::Response& response);

    bool handleAdmin(const std::string& method, const std::string& route, const Json::Value& input,
                     Json::Value& data, std::string& error) override;

private:
    struct Channel {
        uint64_t channelId = 0;
        std::string identifier;
        uint32_t roomId = 0;
        uint32_t relationId = 0;
        std::string channelName;
        int videoSource = 0;
        Json::Value urls;
        bool running = true;
        int64_t startedAt = 0;
        int64_t endedAt = 0;
    };
    struct Recording {
        std::string identifier;
        std::string fileName;
        int recordType = 0;
        int classId = 0;
        uint32_t roomId = 0;
        bool running = true;
        int64_t startedAt = 0;
        int64_t stoppedAt = 0;
        std::vector<std::string> files;
    };

    Json::Value startStreamer(const Json::Value& request, const std::string& identifier);
    Json::Value stopStreamer(const Json::Value& request, const std::string& identifier);
    Json::Value startRecorder(const Json::Value& request, const std::string& identifier);
    Json::Value stopRecorder(const Json::Value& request, const std::string& identifier);
    bool signatureValid(const std::string& identifier, const std::string& authorization) const;
    Json::Value playUrls(const std::string& channelName) const;
    Json::Value channelsJson() const;
    Json::Value recordingsJson() const;

    PlatformState& m_state;
    const std::string m_baseUrl;
    const std::string m_rtmpBase;

    mutable std::mutex m_mutex;
    std::vector<Channel> m_channels;
    std::vector<Recording> m_recordings;
};

}  // namespace platform
