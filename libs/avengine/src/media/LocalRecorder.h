#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "media/FreeSpace.h"
#include "media/PacketQueue.h"
#include "media/Recorder.h"
#include "media/RecordingFile.h"
#include "media/RecordingFileSeries.h"

namespace avengine::media {

/// One local recording of the own stream. Its thread (`avengine-recorder`) takes the packets
/// that reach its input queue and writes them into RecordingFiles named by a
/// RecordingFileSeries: a file begins at a video key frame; a packet of another encoder run
/// (a new clock) or a picture of another size or parameter sets finishes the file, and the
/// recording goes on in the next one at the next key frame. The queue is bounded like the
/// sender's (see PacketQueue), so a disk that cannot keep up costs whole groups of pictures,
/// never the encoder's time. The volume's free space is checked at the start and about every
/// second.
///
/// The first file is created at the start (so an unwritable folder shows at once) and written
/// at the first key frame; a recording that never got one removes it and lists no file.
///
/// Thread-safe as far as said: input() is pushed to by any thread; finish() and the destructor
/// from one thread.
class LocalRecorder final : public Recorder {
public:
    /// Checks the path and the free space, creates the first file and starts the thread.
    /// Returns kOk with `recorder` set, kErrInvalidArgument (empty path, not ".mp4", no name
    /// before it, folder missing), kErrRecordingDiskFull (less free than minFreeBytes) or
    /// kErrRecordingFailed (the file cannot be created).
    static int start(Settings settings, EndedCallback ended,
                     std::unique_ptr<LocalRecorder>& recorder);
    /// finish(), if not done.
    ~LocalRecorder() override;

    LocalRecorder(const LocalRecorder&) = delete;
    LocalRecorder& operator=(const LocalRecorder&) = delete;

    /// Where the packets go (never blocks). Detach it from the encoder before finish().
    PacketQueue& input() override { return m_input; }

    /// Writes what is queued, finishes the file and joins the thread; the outcome then (also
    /// when the recording had ended by itself before). Further calls give the same.
    Outcome finish() override;

private:
    using Clock = std::chrono::steady_clock;

    LocalRecorder(Settings settings, EndedCallback ended, RecordingFileSeries series,
                  std::unique_ptr<RecordingFile> first);
    void run();
    int record(const EncodedPacket& packet);
    /// Finishes the current file; one that never began is removed.
    int closeFile();
    bool belowFreeSpaceLimit() const;

    const Settings m_settings;
    const EndedCallback m_ended;
    PacketQueue m_input;
    std::atomic<bool> m_finishing{false};

    // Owned by the thread until it has been joined.
    RecordingFileSeries m_series;
    std::unique_ptr<RecordingFile> m_file;
    Outcome m_outcome;

    std::thread m_thread;
};

}  // namespace avengine::media
