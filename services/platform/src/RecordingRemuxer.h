#pragma once

#include <string>

namespace platform {

/// Rewrites a recording from the media server's FLV into MP4 with libavformat, copying every
/// audio and video packet as it is (no decoding, no re-encoding). The MP4 gets its index at the
/// front, so players can start before the whole file has arrived.
///
/// Threading: no shared state; any thread, concurrently.
class RecordingRemuxer {
public:
    /// Writes `mp4Path` from `flvPath`. A recording cut short (the media server went away) keeps
    /// the packets before the break. False with `error` set when the input cannot be read, holds
    /// no audio or video, or the output cannot be written (a partial output is removed).
    static bool remux(const std::string& flvPath, const std::string& mp4Path, std::string& error);
};

}  // namespace platform
