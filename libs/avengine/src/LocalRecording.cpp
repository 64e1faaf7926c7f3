/*
 * Each started recording gets a Running record, an id one above the last and an attachment to the
 * tap. Whichever of stop, end or the recorder's own ending takes that record first finishes it;
 * the others find nothing and do nothing. Taking happens under m_mutex and finishing under
 * m_finishMutex, so end() waits for a stop that is already finishing. Finishing queues a
 * Completion, and deliverCompletions drains that queue on the callback thread in the order the
 * recordings finished.
 */
#include "LocalRecording.h"

#include "avengine/AVError.h"

namespace avengine {

LocalRecording::LocalRecording(CallbackThread& callbacks, media::RecordingTap* tap,
                               media::FreeSpaceReader freeSpace)
    : m_callbacks(callbacks), m_tap(tap), m_freeSpace(std::move(freeSpace)) {}

int LocalRecording::start(const std::string& path, uint64_t minFreeBytes,
                          AVVideoCtrl::LocalRecordingCallback callback, void* data) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_ended) {
        return kErrNotInRoom;
    }
    if (m_running) {
        return kErrBusy;
    }
    // The id is stored in m_lastId only once the recorder has started, so a failed start reuses
    // it. The ended task carries the id: if recording 1 is stopped and recording 2 starts, a late
    // end of recorder 1 finds id 2 running and takes nothing.
    const uint64_t id = m_lastId + 1;
    // The recorder's thread only posts here, so it may end at any time without a lock.
    auto ended = [weak = weak_from_this(), &callbacks = m_callbacks, id] {
        callbacks.post([weak, id] {
            if (auto self = weak.lock()) {
                self->onRecorderEnded(id);
            }
        });
    };
    std::unique_ptr<media::Recorder> recorder;
    const int started =
        media::startRecorder({path, minFreeBytes, m_freeSpace}, std::move(ended), recorder);
    // On failure nothing is stored and no completion will ever be queued; the client gets the
    // start error here instead.
    if (started != kOk) {
        return started;
    }
    m_lastId = id;
    m_running = std::make_unique<Running>();
    m_running->id = id;
    m_running->callback = callback;
    m_running->data = data;
    m_running->recorder = std::move(recorder);
    if (m_tap) {
        m_tap->attach(m_running->recorder->input());
    }
    return kOk;
}

int LocalRecording::stop() {
    {
        std::lock_guard<std::mutex> finishing(m_finishMutex);
        // Taking and finishing under m_finishMutex keep end() from returning while this stop is
        // still writing the file.
        std::unique_ptr<Running> running = takeRunning();
        if (!running) {
            return kErrNotStarted;
        }
        finish(std::move(running));
    }
    // The client hears of it on the callback thread, after this returns. If end() has already
    // delivered the completion, this task finds the queue empty.
    m_callbacks.post([weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->deliverCompletions();
        }
    });
    return kOk;
}

void LocalRecording::end() {
    {
        std::lock_guard<std::mutex> finishing(m_finishMutex);
        {
            // m_ended is set before the running recording is taken, so a start racing the exit
            // either runs first and its recording is taken below, or it is refused.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ended = true;
        }
        if (std::unique_ptr<Running> running = takeRunning()) {
            finish(std::move(running));
        }
    }
    // Delivered inline because end runs on the callback thread; this includes a completion queued
    // by a stop that finished just before.
    deliverCompletions();
}

std::unique_ptr<LocalRecording::Running> LocalRecording::takeRunning(uint64_t id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Id 0 matches whatever runs and is used by stop and end. Real ids start at 1, because
    // m_lastId starts at 0.
    if (!m_running || (id != 0 && m_running->id != id)) {
        return nullptr;
    }
    // Detached under the lock: a recording started right after gets its own attachment.
    if (m_tap) {
        m_tap->detach();
    }
    // Moving out empties m_running, which lets start proceed again and makes every later taker
    // find nothing.
    return std::move(m_running);
}

void LocalRecording::finish(std::unique_ptr<Running> running) {
    Completion completion;
    completion.callback = running->callback;
    completion.data = running->data;
    // The recorder's finish may block while it writes and joins, so it runs without m_mutex;
    // m_running is already empty, so a new start can succeed meanwhile.
    completion.outcome = running->recorder->finish();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_completions.push_back(std::move(completion));
}

void LocalRecording::onRecorderEnded(uint64_t id) {
    {
        std::lock_guard<std::mutex> finishing(m_finishMutex);
        // Nothing when a stop or the exit took it first; they tell it then.
        if (std::unique_ptr<Running> running = takeRunning(id)) {
            finish(std::move(running));
        }
    }
    deliverCompletions();
}

void LocalRecording::deliverCompletions() {
    // One completion is popped at a time under the lock, and its callback runs with no lock held.
    // Completions queued while a callback runs are delivered by the same loop.
    for (;;) {
        Completion completion;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_completions.empty()) {
                return;
            }
            completion = std::move(m_completions.front());
            m_completions.pop_front();
        }
        // A recording started with a null callback still consumes its completion here.
        if (completion.callback) {
            completion.callback(completion.outcome.result, completion.outcome.files,
                                completion.data);
        }
    }
}

}  // namespace avengine
