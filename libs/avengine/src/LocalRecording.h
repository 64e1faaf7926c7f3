#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CallbackThread.h"
#include "avengine/AVControl.h"
#include "media/FreeSpace.h"
#include "media/Recorder.h"
#include "media/RecordingTap.h"

namespace avengine {

/// The local recording of one room entry: starts a media::Recorder, attaches it to the
/// own stream's tap (so it lasts across restarts of the encoder) and tells the client, exactly
/// once per started recording and on the callback thread, how it ended: stopped, ended by
/// itself (full volume, failed write) or ended by the exit.
///
/// start and stop may be called from any thread, end only on the callback thread. Finishing a
/// recording (the queue written, the file closed, the recorder's thread joined) is done by one
/// caller at a time. Held by a shared pointer: a completion posted to the callback thread
/// holds a weak one, so an entry that is gone by then is not touched.
class LocalRecording : public std::enable_shared_from_this<LocalRecording> {
public:
    /// `tap` is the stream's (null with publishing off: recordings then get no picture and
    /// end with no file); it and `callbacks` must outlive the last call of start, stop and end.
    LocalRecording(CallbackThread& callbacks, media::RecordingTap* tap,
                   media::FreeSpaceReader freeSpace);

    /// See AVVideoCtrl::startLocalRecording; kErrNotInRoom once end() has begun.
    int start(const std::string& path, uint64_t minFreeBytes,
              AVVideoCtrl::LocalRecordingCallback callback, void* data);
    /// See AVVideoCtrl::stopLocalRecording: finished before it returns, told afterwards.
    int stop();
    /// The exit (callback thread): no recording starts any more; a running one, and one being
    /// stopped meanwhile, is finished, and every completion is told before this returns.
    void end();

private:
    struct Running {
        uint64_t id = 0;
        AVVideoCtrl::LocalRecordingCallback callback = nullptr;
        void* data = nullptr;
        std::unique_ptr<media::Recorder> recorder;
    };
    struct Completion {
        AVVideoCtrl::LocalRecordingCallback callback = nullptr;
        void* data = nullptr;
        media::Recorder::Outcome outcome;
    };

    /// The running recording, detached from the tap; with id 0 whichever runs. Takes m_mutex.
    std::unique_ptr<Running> takeRunning(uint64_t id = 0);
    /// Finishes it and queues its completion. Called with m_finishMutex held.
    void finish(std::unique_ptr<Running> running);
    /// The recorder of `id` ended by itself (callback thread).
    void onRecorderEnded(uint64_t id);
    /// Tells the queued completions in order (callback thread).
    void deliverCompletions();

    CallbackThread& m_callbacks;
    media::RecordingTap* const m_tap;
    const media::FreeSpaceReader m_freeSpace;

    /// Held while a recording is finished, so that end() waits for a stop in progress.
    std::mutex m_finishMutex;
    std::mutex m_mutex;
    bool m_ended = false;
    std::unique_ptr<Running> m_running;
    uint64_t m_lastId = 0;
    std::deque<Completion> m_completions;
};

}  // namespace avengine
