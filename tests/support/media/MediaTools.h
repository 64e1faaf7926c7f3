#pragma once

#include <sys/types.h>

#include <set>
#include <string>
#include <vector>

namespace mediatest {

/// The outcome of an external program run to its end under `timeout`.
struct ToolResult {
    int status = -1;  ///< exit status; 124 when `timeout` ended it
    std::string output;
};

/// Runs `args` (no shell) under `timeout SECONDS`, standard output captured, standard error
/// dropped, standard input empty.
ToolResult runTool(const std::vector<std::string>& args, int seconds);

/// What ffprobe finds in a stream or a file.
struct ProbedStream {
    bool found = false;  ///< ffprobe read at least one track
    std::string videoCodec;
    int width = 0;
    int height = 0;
    std::string audioCodec;
};

/// Reads the first seconds of `url` (or a file) with ffprobe and describes its tracks; nothing
/// found when it cannot read it within `seconds`.
ProbedStream probeStream(const std::string& url, int seconds = 20);

/// The codec names ffprobe finds in `url` (or a file), e.g. {"h264", "aac"}; empty when it
/// cannot read it within `seconds`.
std::set<std::string> probeCodecs(const std::string& url, int seconds = 20);

/// The duration in seconds ffprobe reads from a file's container; negative when unreadable.
double probeDuration(const std::string& path);

/// How long a recorded file plays, as a player finds out by reading every packet (a file cut
/// short has no duration in its container): from the first packet's time to the end of the last,
/// in seconds, over all tracks; negative when it cannot be read. `decodes` tells whether every
/// packet decoded without an error.
struct PlayedFile {
    double seconds = -1;
    bool decodes = false;
    std::set<std::string> codecs;
};
PlayedFile playFile(const std::string& path);

/// Publishes a moving test picture with sound (H.264 + AAC, 640x360, 25 fps, real time) to an
/// RTMP URL with the ffmpeg command, in the background, until stop() or the destructor.
/// The URL carries the stream key: it is never printed.
class Publisher {
public:
    /// `seconds`: how long it publishes at most (0: until stopped, within a safety limit).
    explicit Publisher(const std::string& url, int seconds = 0);
    ~Publisher();
    Publisher(const Publisher&) = delete;
    Publisher& operator=(const Publisher&) = delete;

    /// Waits until the publisher ended by itself; returns its exit status (0: it published to
    /// the end). Gives up at the safety limit and stops it then.
    int wait();
    /// Ends it now.
    void stop();

private:
    pid_t m_pid = 0;
};

}  // namespace mediatest
