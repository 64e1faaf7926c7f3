#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/FreeSpace.h"
#include "media/PacketQueue.h"

namespace avengine::media {

/// One local recording of the own stream, as LocalRecording sees it. Which implementation a
/// build has is decided by CMake: LocalRecorder's MP4 files where FFmpeg is built in,
/// otherwise none, and starting answers kErrRecordingFailed.
///
/// input() is pushed to by any thread; finish() and the destructor are called from one thread.
class Recorder {
public:
    struct Settings {
        /// Ends in ".mp4" (any case), in an existing folder.
        std::string path;
        uint64_t minFreeBytes = 0;
        FreeSpaceReader freeSpace = readVolumeFreeSpace;
    };
    struct Outcome {
        /// kOk, kErrRecordingDiskFull or kErrRecordingFailed.
        int result = 0;
        /// The files begun, in order; each complete except the last after a failure, which
        /// plays up to where the writing failed.
        std::vector<std::string> files;
    };
    /// Called on the recorder's thread, as its last act, when the recording ended by itself (a
    /// full volume or a failed write) rather than by finish(); must not call into the recorder.
    using EndedCallback = std::function<void()>;

    /// finish(), if not done.
    virtual ~Recorder() = default;
    /// Where the packets go (never blocks). Detach it from the encoder before finish().
    virtual PacketQueue& input() = 0;
    /// Writes what is queued, finishes the file and joins the thread; the outcome then (also
    /// when the recording had ended by itself before). Further calls give the same.
    virtual Outcome finish() = 0;
};

/// Starts this build's recorder: kOk with `recorder` set, or kErrInvalidArgument,
/// kErrRecordingDiskFull or kErrRecordingFailed (see LocalRecorder::start).
int startRecorder(Recorder::Settings settings, Recorder::EndedCallback ended,
                  std::unique_ptr<Recorder>& recorder);

}  // namespace avengine::media
