#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "media/EncodedPacket.h"
#include "media/FfmpegPointers.h"

namespace avengine::media {

/// One MP4 file of a local recording: the encoder's H.264 and AAC packets as they are (nothing
/// is encoded again), its time starting at 0 with the key frame that begins it.
///
/// The file is fragmented: an empty index first, then a fragment at every key frame and at
/// least every second. Each fragment, once complete, is written out and synced to the disk,
/// so a file cut off by a crash or a power loss plays up to its last complete fragment.
/// finish() adds the last fragment and the fragments' index. A picture is written once the
/// next one (or the end) tells how long it is shown.
///
/// Results: kOk, kErrRecordingDiskFull (the volume is full) or kErrRecordingFailed (any other
/// failure). After a failure the file takes nothing more, and what the failed write left of a
/// fragment is cut off, so the file plays to its end. Used by one thread.
class RecordingFile {
public:
    /// Takes the descriptor of the file, created empty; closed by the destructor.
    RecordingFile(int fd, std::string path);
    ~RecordingFile();

    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;

    const std::string& path() const { return m_path; }
    /// The header is written: the file plays.
    bool begun() const { return m_output != nullptr; }

    /// Whether `packet` belongs in this file: the same run of the encoder (the same clock) and,
    /// for a picture, the same size and parameter sets.
    bool continues(const EncodedPacket& packet) const;

    /// Writes the header for the formats of `keyFrame` (a video key frame), then the frame.
    int begin(const EncodedPacket& keyFrame);
    /// Writes a packet that continues the file. Sound from before the first picture and
    /// packets not after the previous one of their track are left out.
    int write(const EncodedPacket& packet);
    /// Writes the last picture, the last fragment and the index. The file is complete.
    int finish();

private:
    static int writeOut(void* opaque, uint8_t* data, int size);
    int writeVideo(const EncodedPacket& packet);
    int writeAudio(const EncodedPacket& packet);
    /// Writes the held picture, shown for durationMs.
    int writeHeldPicture(int64_t durationMs);
    int mux(AVPacket* packet, int streamIndex, AVRational timeBase);
    /// Hands what the muxer has made to the file and, when that completed something, syncs it.
    int flushToDisk();
    int fail();

    const int m_fd;
    const std::string m_path;
    /// Declared before the output, which writes through it to the end.
    IoContextPtr m_io;
    OutputContextPtr m_output;
    std::shared_ptr<const VideoFormat> m_video;
    std::shared_ptr<const AudioFormat> m_audio;
    int64_t m_baseMs = 0;
    PacketPtr m_heldPicture;
    int64_t m_lastVideoDts = -1;
    int64_t m_lastAudioDts = -1;
    uint64_t m_bytesWritten = 0;
    /// The end of the last whole piece the muxer handed over (a header, a fragment), synced.
    uint64_t m_bytesSynced = 0;
    /// errno of the first failed write.
    int m_writeError = 0;
    int m_result = 0;
};

}  // namespace avengine::media
