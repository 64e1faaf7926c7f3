/*
 * Writes one fragmented MP4 through an FFmpeg output whose custom AVIO write callback, writeOut,
 * writes to the owned descriptor and counts the bytes. begin takes formats and a time origin from
 * a key frame, builds video stream 0 and audio stream 1, and writes the header. write sends
 * pictures to writeVideo, which holds each one until the next gives its duration, and sends sound
 * to writeAudio, which muxes at once. After each mux, flushToDisk drains the buffer and fdatasyncs
 * new bytes. fail keeps the first result, truncates to the last synced byte, and makes later calls
 * return that result.
 */
#include "media/RecordingFile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "avengine/AVError.h"
#include "media/StreamDescription.h"

namespace avengine::media {

namespace {

// These must match the order in which begin calls avformat_new_stream.
constexpr int kVideoIndex = 0;
constexpr int kAudioIndex = 1;
constexpr int kIoBufferSize = 64 * 1024;
constexpr AVRational kMilliseconds{1, 1000};
/// A fragment at every key frame (the encoder makes one a second), and one at least every
/// second (in microseconds) whatever the key frames: what a crash can lose.
constexpr char kMovFlags[] = "+frag_keyframe+empty_moov+default_base_moof";
constexpr char kFragmentDuration[] = "1000000";
/// For the last picture, whose successor does not tell its duration.
constexpr int kFallbackFps = 15;

// Different format objects with equal size and parameter sets still count as the same pictures.
bool samePictures(const VideoFormat& a, const VideoFormat& b) {
    return a.width == b.width && a.height == b.height && a.extradata == b.extradata;
}

PacketPtr packetWith(const std::vector<uint8_t>& data) {
    PacketPtr packet(av_packet_alloc());
    if (!packet || av_new_packet(packet.get(), static_cast<int>(data.size())) < 0) {
        return nullptr;
    }
    std::memcpy(packet->data, data.data(), data.size());
    return packet;
}

}  // namespace

RecordingFile::RecordingFile(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}

// The output reaches m_io through pb, so it is released first; the descriptor is closed last. No
// trailer is written here.
RecordingFile::~RecordingFile() {
    m_output.reset();
    m_io.reset();
    ::close(m_fd);
}

bool RecordingFile::continues(const EncodedPacket& packet) const {
    if (packet.audioFormat != m_audio) {
        return false;
    }
    // Sound, or a picture carrying the very same format object (including both null), continues
    // the file.
    if (packet.kind != EncodedPacket::Kind::Video || packet.videoFormat == m_video) {
        return true;
    }
    return packet.videoFormat && m_video && samePictures(*packet.videoFormat, *m_video);
}

int RecordingFile::begin(const EncodedPacket& keyFrame) {
    m_video = keyFrame.videoFormat;
    m_audio = keyFrame.audioFormat;
    // Every timestamp is taken relative to this key frame, so the file starts at 0.
    m_baseMs = keyFrame.dtsMs;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    if (!buffer) {
        return fail();
    }
    // No seek callback is given, so the muxer writes forward only, which the fragmented movflags
    // below allow.
    m_io.reset(avio_alloc_context(buffer, kIoBufferSize, 1, this, nullptr, &writeOut, nullptr));
    if (!m_io) {
        av_free(buffer);
        return fail();
    }
    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, nullptr, "mp4", nullptr) < 0 || !raw) {
        return fail();
    }
    OutputContextPtr output(raw);
    output->pb = m_io.get();
    // The AVIO context stays ours; FFmpeg does not close it.
    output->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVStream* video = avformat_new_stream(output.get(), nullptr);
    AVStream* audio = avformat_new_stream(output.get(), nullptr);
    if (!video || !audio || !describeVideoStream(video, *m_video) ||
        !describeAudioStream(audio, *m_audio)) {
        return fail();
    }
    video->time_base = kMilliseconds;
    audio->time_base = AVRational{1, m_audio->sampleRate};

    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", kMovFlags, 0);
    av_dict_set(&options, "frag_duration", kFragmentDuration, 0);
    const int header = avformat_write_header(output.get(), &options);
    av_dict_free(&options);
    if (header < 0) {
        return fail();
    }
    m_output = std::move(output);
    // The header is synced before the first picture is taken.
    const int flushed = flushToDisk();
    return flushed != kOk ? flushed : write(keyFrame);
}

int RecordingFile::write(const EncodedPacket& packet) {
    if (m_result != kOk) {
        return m_result;
    }
    return packet.kind == EncodedPacket::Kind::Video ? writeVideo(packet) : writeAudio(packet);
}

int RecordingFile::writeVideo(const EncodedPacket& encoded) {
    const int64_t dts = encoded.dtsMs - m_baseMs;
    // Pictures before the origin, or not strictly after the previous one, are skipped.
    if (dts < 0 || dts <= m_lastVideoDts) {
        return kOk;
    }
    if (m_heldPicture) {
        // The held picture lasts until this one: held at dts 0, new at 40 gives 40 ms.
        const int held = writeHeldPicture(dts - m_lastVideoDts);
        if (held != kOk) {
            return held;
        }
    }
    m_lastVideoDts = dts;
    m_heldPicture = packetWith(encoded.data);
    if (!m_heldPicture) {
        return fail();
    }
    m_heldPicture->dts = dts;
    // pts is never earlier than dts.
    m_heldPicture->pts = std::max(encoded.ptsMs - m_baseMs, dts);
    if (encoded.keyFrame) {
        m_heldPicture->flags |= AV_PKT_FLAG_KEY;
    }
    return kOk;
}

int RecordingFile::writeHeldPicture(int64_t durationMs) {
    PacketPtr picture = std::move(m_heldPicture);
    picture->duration = durationMs;
    return mux(picture.get(), kVideoIndex, kMilliseconds);
}

int RecordingFile::writeAudio(const EncodedPacket& encoded) {
    // Sound is stamped from its sample count, a whole number of frames, and rounded to
    // milliseconds on the way: the nearest whole frame is its exact time again.
    const int64_t rate = m_audio->sampleRate;
    const int64_t frame = m_audio->frameSize > 0 ? m_audio->frameSize : 1;
    // Example: 48000 Hz, 1024-sample frames, 1000 ms gives 46.875, rounded to 47 frames, which is
    // 48128 samples.
    const auto frames = std::llround(static_cast<double>(encoded.dtsMs) * rate / 1000 / frame);
    // The origin in samples: base 20 ms at 48000 Hz is 960.
    const int64_t dts = frames * frame - m_baseMs * rate / 1000;
    // Sound from before the first picture comes out negative and is left out.
    if (dts < 0 || dts <= m_lastAudioDts) {
        return kOk;
    }
    m_lastAudioDts = dts;
    PacketPtr sound = packetWith(encoded.data);
    if (!sound) {
        return fail();
    }
    sound->dts = dts;
    sound->pts = dts;
    sound->duration = frame;
    sound->flags |= AV_PKT_FLAG_KEY;
    return mux(sound.get(), kAudioIndex, AVRational{1, static_cast<int>(rate)});
}

int RecordingFile::mux(AVPacket* packet, int streamIndex, AVRational timeBase) {
    packet->stream_index = streamIndex;
    // The muxer chose each track's own time base when it wrote the header.
    av_packet_rescale_ts(packet, timeBase, m_output->streams[streamIndex]->time_base);
    // av_write_frame does no interleaving; packets reach the muxer in arrival order.
    if (av_write_frame(m_output.get(), packet) < 0) {
        return fail();
    }
    return flushToDisk();
}

int RecordingFile::finish() {
    // A file never begun writes nothing and returns the stored result.
    if (!m_output || m_result != kOk) {
        return m_result;
    }
    if (m_heldPicture) {
        // 30 fps gives 33 ms; 0 fps falls back to 15, giving 66 ms. The max keeps rates above 1000
        // at 1 ms.
        const int fps = m_video->fps > 0 ? m_video->fps : kFallbackFps;
        const int held = writeHeldPicture(std::max(1, 1000 / fps));
        if (held != kOk) {
            return held;
        }
    }
    if (av_write_trailer(m_output.get()) < 0) {
        return fail();
    }
    return flushToDisk();
}

int RecordingFile::flushToDisk() {
    // Drains the buffer through writeOut; a callback failure is recorded in m_io->error.
    avio_flush(m_io.get());
    if (m_io->error < 0) {
        return fail();
    }
    // The sync syscall is skipped when nothing new was written since the last one.
    if (m_bytesWritten != m_bytesSynced) {
        // On the disk, not only in the page cache: what a power loss leaves is what was synced.
        if (fdatasync(m_fd) != 0) {
            m_writeError = errno;
            return fail();
        }
        m_bytesSynced = m_bytesWritten;
    }
    return kOk;
}

int RecordingFile::writeOut(void* opaque, uint8_t* data, int size) {
    auto* self = static_cast<RecordingFile*>(opaque);
    int left = size;
    while (left > 0) {
        // The loop retries on EINTR and continues after partial writes.
        const ssize_t written = ::write(self->m_fd, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            // A write of 0 bytes is treated as EIO.
            self->m_writeError = written < 0 ? errno : EIO;
            return AVERROR(self->m_writeError);
        }
        data += written;
        left -= static_cast<int>(written);
        self->m_bytesWritten += static_cast<uint64_t>(written);
    }
    return size;
}

int RecordingFile::fail() {
    if (m_result == kOk) {
        // ENOSPC and EDQUOT map to disk full; any other errno, or none, maps to a general failure.
        const bool full = m_writeError == ENOSPC || m_writeError == EDQUOT;
        m_result = full ? kErrRecordingDiskFull : kErrRecordingFailed;
        // What a failed write left of a fragment goes: the file ends with its last complete
        // fragment, as it would after a crash at that moment, and plays to the end.
        if (m_bytesWritten != m_bytesSynced &&
            ftruncate(m_fd, static_cast<off_t>(m_bytesSynced)) == 0) {
            m_bytesWritten = m_bytesSynced;
        }
    }
    // The held picture is dropped, so neither finish nor the destructor writes it.
    m_heldPicture.reset();
    return m_result;
}

}  // namespace avengine::media
