#pragma once

#include <string>

namespace platform {

/// Where the media server runs and where it keeps its files (scripts/media-start's folder).
struct MediaServerConfig {
    int rtmpPort = 0;
    int httpPort = 0;
    std::string folder;  ///< absolute; holds rec/ (FLV recordings), channels/, files/ (MP4)
};

/// The media server's control interface (nginx-rtmp's `rtmp_control` under /control on its
/// HTTP port): recorders and dropping publishers. Each call is one short HTTP request on a new
/// connection with a few seconds' limit.
///
/// Threading: stateless after construction; any thread, concurrently.
class MediaServerControl {
public:
    enum class Outcome {
        Done,      ///< the server did it
        NotFound,  ///< no such stream (or recorder not running, or no publisher to drop)
        Failed,    ///< unreachable, or an answer that is not the control interface's
    };

    explicit MediaServerControl(int httpPort);

    /// Starts recorder `recorder` of `app`/`stream`; `path` gets the file it writes.
    Outcome startRecording(const std::string& app, const std::string& stream,
                           const std::string& recorder, std::string& path) const;

    /// Stops it; `path` gets the file it closed.
    Outcome stopRecording(const std::string& app, const std::string& stream,
                          const std::string& recorder, std::string& path) const;

    /// Drops the publisher of `app`/`stream`.
    Outcome dropPublisher(const std::string& app, const std::string& stream) const;

private:
    Outcome call(const std::string& path, std::string& body) const;

    int m_httpPort;
};

}  // namespace platform
