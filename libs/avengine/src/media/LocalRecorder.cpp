/*
 * Records encoded packets into a series of MP4 files on a background thread. start() checks the
 * path, the folder and the free space, and creates the first file, all before the thread exists,
 * so setup errors come back at once. The thread writes packets from m_input and starts a new file
 * whenever the current one cannot continue the stream. It stops on queue end, an error or low
 * space; finish() closes the queue, joins and returns the outcome.
 */
#include "media/LocalRecorder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "CrashReport.h"
#include "avengine/AVError.h"

namespace avengine::media {

namespace {

constexpr auto kFreeSpaceInterval = std::chrono::seconds(1);
constexpr char kExtension[] = ".mp4";
constexpr size_t kExtensionLength = sizeof(kExtension) - 1;

bool isMp4Path(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // A bare ".mp4" is rejected; the extension compares case-insensitively, so "a.MP4" passes.
    if (name.size() <= kExtensionLength) {
        return false;
    }
    return std::equal(name.end() - kExtensionLength, name.end(), kExtension, [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

bool isFolder(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

int resultOfCreateError(int error) {
    return error == ENOSPC || error == EDQUOT ? kErrRecordingDiskFull : kErrRecordingFailed;
}

}  // namespace

int LocalRecorder::start(Settings settings, EndedCallback ended,
                         std::unique_ptr<LocalRecorder>& recorder) {
    if (settings.path.empty() || !isMp4Path(settings.path)) {
        return kErrInvalidArgument;
    }
    RecordingFileSeries series(settings.path);
    if (!isFolder(series.folder())) {
        return kErrInvalidArgument;
    }
    uint64_t freeBytes = 0;
    // When free space cannot be read, the check is skipped and recording starts.
    if (settings.freeSpace(series.folder(), freeBytes) && freeBytes < settings.minFreeBytes) {
        return kErrRecordingDiskFull;
    }
    std::string path;
    const int fd = series.createNext(path);
    if (fd < 0) {
        return resultOfCreateError(errno);
    }
    auto first = std::make_unique<RecordingFile>(fd, path);
    recorder.reset(new LocalRecorder(std::move(settings), std::move(ended), std::move(series),
                                     std::move(first)));
    return kOk;
}

LocalRecorder::LocalRecorder(Settings settings, EndedCallback ended, RecordingFileSeries series,
                             std::unique_ptr<RecordingFile> first)
    : m_settings(std::move(settings)),
      m_ended(std::move(ended)),
      m_series(std::move(series)),
      m_file(std::move(first)) {
    m_thread = std::thread([this] { runGuarded("avengine-recorder", [this] { run(); }); });
}

LocalRecorder::~LocalRecorder() {
    finish();
}

LocalRecorder::Outcome LocalRecorder::finish() {
    if (m_thread.joinable()) {
        // Set before the queue closes, so run() knows the stop was asked for and does not call the
        // ended callback.
        m_finishing = true;
        m_input.close();
        // After the join m_outcome is complete; a second call finds no joinable thread and returns
        // the same outcome.
        m_thread.join();
    }
    return m_outcome;
}

void LocalRecorder::run() {
    int result = kOk;
    auto nextCheck = Clock::now() + kFreeSpaceInterval;
    EncodedPacket packet;
    for (;;) {
        // Waits no later than the next check time, so free space is checked each second even while
        // no packets arrive.
        const PacketQueue::Taken taken = m_input.popUntil(packet, nextCheck);
        if (taken == PacketQueue::Taken::Ended) {
            break;
        }
        if (taken == PacketQueue::Taken::Packet) {
            result = record(packet);
            if (result != kOk) {
                break;
            }
        }
        // Also checked after a packet once the time has come, so a steady packet flow cannot
        // postpone it.
        if (Clock::now() >= nextCheck) {
            if (belowFreeSpaceLimit()) {
                result = kErrRecordingDiskFull;
                break;
            }
            nextCheck = Clock::now() + kFreeSpaceInterval;
        }
    }
    // Ended by itself: nothing more is taken.
    m_input.close();
    const int closed = closeFile();
    // A recording error wins; with none, a failed close still makes the outcome fail.
    m_outcome.result = result != kOk ? result : closed;
    if (m_outcome.result != kOk && !m_finishing && m_ended) {
        m_ended();
    }
}

int LocalRecorder::record(const EncodedPacket& packet) {
    // Closing leaves no file, so the packet below may start the next one only if it is a video key
    // frame.
    if (m_file && m_file->begun() && !m_file->continues(packet)) {
        const int closed = closeFile();
        if (closed != kOk) {
            return closed;
        }
    }
    if (m_file && m_file->begun()) {
        return m_file->write(packet);
    }
    const bool keyFrame = packet.kind == EncodedPacket::Kind::Video && packet.keyFrame;
    // Until a file has begun, anything but a video key frame carrying both formats is dropped, so
    // each file opens on a decodable picture.
    if (!keyFrame || !packet.videoFormat || !packet.audioFormat) {
        return kOk;
    }
    if (!m_file) {
        std::string path;
        const int fd = m_series.createNext(path);
        if (fd < 0) {
            return resultOfCreateError(errno);
        }
        m_file = std::make_unique<RecordingFile>(fd, path);
    }
    const int begun = m_file->begin(packet);
    if (begun != kOk) {
        // A file without its header plays nothing: it goes.
        const std::string path = m_file->path();
        m_file.reset();
        ::unlink(path.c_str());
        return begun;
    }
    // Only files that got their header are listed in the outcome.
    m_outcome.files.push_back(m_file->path());
    return kOk;
}

int LocalRecorder::closeFile() {
    if (!m_file) {
        return kOk;
    }
    std::unique_ptr<RecordingFile> file = std::move(m_file);
    // A created file that never began has no header; it is deleted, which is no error.
    if (!file->begun()) {
        const std::string path = file->path();
        file.reset();
        ::unlink(path.c_str());
        return kOk;
    }
    return file->finish();
}

bool LocalRecorder::belowFreeSpaceLimit() const {
    uint64_t freeBytes = 0;
    // An unreadable figure counts as enough space.
    return m_settings.freeSpace(m_series.folder(), freeBytes) &&
           freeBytes < m_settings.minFreeBytes;
}

int startRecorder(Recorder::Settings settings, Recorder::EndedCallback ended,
                  std::unique_ptr<Recorder>& recorder) {
    std::unique_ptr<LocalRecorder> local;
    const int result = LocalRecorder::start(std::move(settings), std::move(ended), local);
    // On failure local stays null, so the caller's recorder is emptied too.
    recorder = std::move(local);
    return result;
}

}  // namespace avengine::media
