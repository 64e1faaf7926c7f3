#pragma once

#include "AdminExtension.h"
#include "DeferredTasks.h"
#include "FormBody.h"
#include "MediaServerControl.h"
#include "PlatformListener.h"
#include "PlatformState.h"
#include "StreamKeys.h"

#include <httplib.h>
#include <json/json.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace platform {

/// The media service, under "media/", in front of the media server (services/media):
/// - for the audio/video library: "publisher/key" issues stream names and publish keys;
/// - for the IM library: "streamer/start|stop" (CDN channels) and "recorder/start|stop";
/// - for the media server: the hooks "hooks/publish", "hooks/publish_done", "hooks/channel",
///   "hooks/channel_done", "hooks/channel_hls", "hooks/record_done" and "hooks/probe" (a link
///   test: the publish check without any record) (url-form, as nginx-rtmp sends them; 2xx
///   accepts, 3xx renames, anything else refuses);
/// - "files/<fileId>.mp4" (GET): recordings, remuxed to MP4.
/// JSON routes answer HTTP 200 with "code" 0 or one of the codes below and a "message". Callers
/// prove who they are with "Authorization: Bearer <user signature>", the signature of the latest
/// login of the body's "identifier". A new login of an identifier ends what the old one had:
/// keys, publisher, channels, recordings. Admin routes "media/channels", "media/recordings" and
/// "media/publishers" (GET) read the records back. Records live in memory only.
///
/// Threading: any pool thread; the records are guarded by one mutex, which is also held while
/// the media server's control interface is called (it answers at once and never waits for the
/// hooks it sends), but not while recordings are remuxed. Deferred recorder starts run on a
/// thread of its own (DeferredTasks).
class MediaService : public AdminExtension, public PlatformListener {
public:
    static constexpr int kSignatureRefused = 71001;   ///< no, or not the current, signature
    static constexpr int kBadRequest = 71002;         ///< body or members missing or malformed
    static constexpr int kUnknownChannel = 71003;     ///< not a running channel of this caller
    static constexpr int kAlreadyRecording = 71004;   ///< that recording runs already
    static constexpr int kNotRecording = 71005;       ///< no such recording runs
    static constexpr int kNotPublishing = 71006;      ///< no accepted stream of the caller there
    static constexpr int kNoMediaServer = 71007;      ///< started without a media server
    static constexpr int kMediaServerFailed = 71008;  ///< unreachable or an unexpected answer

    /// Channel ids lie above 2^60, beyond what a double holds exactly, so that every reader of
    /// them is made to keep all 64 bits.
    static constexpr uint64_t kChannelIdBase = uint64_t(1) << 60;

    /// `server`: the media server; without one the client routes answer kNoMediaServer.
    MediaService(PlatformState& state, std::optional<MediaServerConfig> server);
    ~MediaService() override;

    /// `route`: the path without leading slashes, starting with "media/".
    void handle(const httplib::Request& request, const std::string& route, const std::string& body,
                httplib::Response& response);

    bool handleAdmin(const std::string& method, const std::string& route, const Json::Value& input,
                     Json::Value& data, std::string& error) override;

    /// The public stream name of the newest running channel of `identifier` in `relationId`
    /// (a broadcast's room code) once the media server has written its playlist; empty when
    /// there is none.
    std::string livePlaylist(const std::string& identifier, uint32_t relationId) const;

    /// A file of a running channel's HLS, "<name>.m3u8" or "<name>-<n>.ts"; false for anything
    /// else, which never reaches the file system.
    bool readChannelHls(const std::string& file, std::string& content,
                        std::string& contentType) const;

    void userSignIssued(const User& user) override;
    void chatStored(const StoredPost&, const std::string&) override {}
    void eventStored(const StoredPost&, const std::string&) override {}
    void groupRegistered(const std::string&, const std::vector<std::string>&) override {}

private:
    struct Publisher {
        std::string streamName;
        std::string identifier;
        uint32_t relationId = 0;
        std::string clientId;  ///< the media server's session id
        int64_t since = 0;
    };
    struct Channel {
        uint64_t channelId = 0;
        std::string identifier;
        uint32_t roomId = 0;
        uint32_t relationId = 0;
        std::string channelName;
        int videoSource = 0;
        std::string memberStream;   ///< the member's stream the relay brings
        std::string channelStream;  ///< the public name it is renamed to
        Json::Value urls;
        bool running = true;
        bool relayed = false;  ///< the relay publishes under the public name now
        int64_t startedAt = 0;
        int64_t endedAt = 0;
    };
    struct Recording {
        uint64_t id = 0;  ///< this service's own, for deferred work
        std::string identifier;
        std::string fileName;
        int recordType = 0;
        int classId = 0;
        uint32_t roomId = 0;
        uint32_t relationId = 0;
        std::string streamName;  ///< empty until the member has a stream name
        bool running = true;
        bool recorderOn = false;            ///< the media server records right now
        std::vector<std::string> segments;  ///< FLV files written so far
        std::vector<std::string> files;     ///< ids of the MP4 files made at the stop
        int64_t startedAt = 0;
        int64_t stoppedAt = 0;
    };

    using Handler = Json::Value (MediaService::*)(const Json::Value&, const std::string&,
                                                  const std::string&);

    // Client routes (MediaService.cpp).
    Json::Value issueKey(const Json::Value& request, const std::string& identifier,
                         const std::string& signature);
    Json::Value startStreamer(const Json::Value& request, const std::string& identifier,
                              const std::string& signature);
    Json::Value stopStreamer(const Json::Value& request, const std::string& identifier,
                             const std::string& signature);
    Json::Value startRecorder(const Json::Value& request, const std::string& identifier,
                              const std::string& signature);
    Json::Value stopRecorder(const Json::Value& request, const std::string& identifier,
                             const std::string& signature);
    std::string currentSignature(const std::string& identifier) const;
    Json::Value playUrls(const std::string& channelStream, int firstKind) const;
    Json::Value channelsJson() const;
    Json::Value recordingsJson() const;
    Json::Value publishersJson() const;

    // Media server side (MediaHooks.cpp). Names ending in "Locked" expect m_mutex held.
    void handleHook(const std::string& hook, const FormFields& fields, httplib::Response& response);
    /// The owner of the stream that `fields` publish to `app`, when its name and key were issued
    /// to the identifier's current login; nothing otherwise.
    std::optional<StreamKeys::Owner> verifyPublisher(const FormFields& fields,
                                                     const char* app) const;
    int publishHook(const FormFields& fields);
    void serveFile(const std::string& name, httplib::Response& response) const;
    /// Starts the media server's recorder; NotFound: the stream is not there yet, tried again
    /// a little later (a few times).
    MediaServerControl::Outcome startRecorderLocked(Recording& recording, int attempt);
    void scheduleRecorderStart(uint64_t recordingId, int attempt);
    /// Stops the media server's recorder and the recording; false when the server did not
    /// confirm. The files are made by keepRecordedFiles(), without the lock held.
    bool stopRecordingLocked(Recording& recording);
    /// Remuxes a stopped recording's FLV files to MP4; returns all its file ids.
    std::vector<std::string> keepRecordedFiles(uint64_t recordingId);
    bool endChannelLocked(Channel& channel);
    /// Ends the channels and recordings of a member in a room unless its stream is back.
    void endMediaOfGonePublisher(const std::string& identifier, uint32_t relationId);
    bool recordedInside(const std::string& path) const;
    Recording* findRunningRecordingLocked(const std::string& identifier,
                                          const std::string& fileName, int recordType);

    PlatformState& m_state;
    const std::optional<MediaServerConfig> m_server;
    std::unique_ptr<MediaServerControl> m_control;
    StreamKeys m_keys;

    mutable std::mutex m_mutex;
    std::condition_variable m_relayChanged;
    std::vector<Publisher> m_publishers;
    std::vector<Channel> m_channels;
    std::vector<Recording> m_recordings;
    std::set<std::string> m_files;
    uint64_t m_nextRecordingId = 1;

    // Last member: its thread stops before anything it uses goes away.
    DeferredTasks m_tasks;
};

}  // namespace platform
