/*
 * Runs the sender thread's loop: fetch a stream key through StreamKeyClient, open an RTMP
 * publishing connection with it, and feed the PacketQueue's packets into the FLV muxer until the
 * connection breaks or the object is destroyed. run() chooses between fetching, publishing and
 * pausing; publishOnce() drives one connection, using connect() to open it and writePacket() for
 * each packet. The key, timestamp base and last sent format are touched only by the sender thread.
 * m_stopping, m_mutex and m_wake are shared with the destructor, which must set the flag before it
 * stops the queue.
 */
#include "media/RtmpPublisher.h"

#include <algorithm>
#include <cstring>

#include "CrashReport.h"
#include "avengine/AVError.h"
#include "media/RtmpConnect.h"
#include "media/StreamDescription.h"

namespace avengine::media {

namespace {

// Back-off between attempts: pauses of 0.5, 1, 2, 4 and 8 s, then 10 s from there on.
constexpr auto kFirstPause = std::chrono::milliseconds(500);
constexpr auto kLongestPause = std::chrono::milliseconds(10000);
// Deadlines armed on the interrupt: one for the handshake and publish command, then a fresh one
// for the header and for each packet write.
constexpr auto kConnectLimit = std::chrono::seconds(5);
constexpr auto kWriteLimit = std::chrono::seconds(5);
// These indices follow the order in which connect() creates the streams: video first, audio
// second.
constexpr int kVideoIndex = 0;
constexpr int kAudioIndex = 1;

}  // namespace

RtmpPublisher::RtmpPublisher(PacketQueue& queue, StreamStatistics& stats, StreamKeyClient keyClient,
                             std::string rtmpUrl, std::shared_ptr<const AudioFormat> audioFormat,
                             AcceptedCallback onAccepted, BrokenCallback onBroken)
    : m_queue(queue),
      m_stats(stats),
      m_keyClient(std::move(keyClient)),
      m_rtmpUrl(std::move(rtmpUrl)),
      m_audioFormat(std::move(audioFormat)),
      m_onAccepted(std::move(onAccepted)),
      m_onBroken(std::move(onBroken)) {
    // The thread starts in the body, so every member it uses is already constructed; run()
    // executes inside runGuarded under the given thread name.
    m_thread = std::thread([this] { runGuarded("avengine-sender", [this] { run(); }); });
}

// The flag is set under m_mutex so that a pause() between its predicate check and its wait cannot
// miss the notify. It is set before the queue stops, so a failing pop in publishOnce() is seen as
// a stop and not reported as a broken connection.
RtmpPublisher::~RtmpPublisher() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_queue.stop();
    m_thread.join();
}

void RtmpPublisher::run() {
    auto wait = std::chrono::milliseconds(kFirstPause);
    // Each pass fetches a key if none is held, tries one connection with it, then pauses. A failed
    // fetch leaves m_haveKey false, so the next pass asks again.
    while (!m_stopping) {
        if (!m_haveKey) {
            StreamKeyClient::Result result = m_keyClient.fetch(m_stopping);
            // Checked before the result, since a fetch aborted by the stop flag comes back as an
            // error.
            if (m_stopping) {
                return;
            }
            if (result.error != kOk) {
                m_stats.setError(result.error, result.errorText);
            } else {
                m_key = std::move(result.key);
                m_haveKey = true;
                m_stats.setStreamName(m_key.streamName);
            }
        }
        if (m_haveKey) {
            const Outcome outcome = publishOnce();
            if (outcome == Outcome::Stopped) {
                return;
            }
            // The server refused the stream, so the key is dropped and the next pass fetches a new
            // one; a Failed outcome keeps the key and only backs off.
            if (outcome == Outcome::KeyRejected) {
                m_haveKey = false;
            }
            // An accepted connection broke: the next pause is 0.5 s, and the doubling starts again
            // from there.
            if (outcome == Outcome::Broken) {
                wait = kFirstPause;
            }
        }
        if (!pause(wait)) {
            return;
        }
        wait = std::min(wait * 2, kLongestPause);
    }
}

RtmpPublisher::Outcome RtmpPublisher::publishOnce() {
    // A connection starts with a key frame; what was queued before it would not decode.
    m_queue.restartAtKeyFrame();
    EncodedPacket first;
    // Packets are discarded until the first video key frame; a pop returning false means the queue
    // was stopped.
    do {
        if (!m_queue.pop(first)) {
            return Outcome::Stopped;
        }
    } while (first.kind != EncodedPacket::Kind::Video || !first.keyFrame);

    OutputContextPtr output;
    const Outcome connected = connect(first, output);
    if (connected != Outcome::Accepted) {
        return connected;
    }
    // Only acceptances after the first one count as reconnects.
    const bool reconnect = m_everAccepted;
    m_everAccepted = true;
    if (reconnect) {
        m_stats.countReconnect();
    }
    m_stats.setPublishing(true);
    m_stats.setError(kOk, {});
    if (m_onAccepted) {
        m_onAccepted(m_key.streamName);
    }
    EncodedPacket packet = std::move(first);
    bool written = writePacket(output.get(), packet);
    // The session ends on the first failed write, on the stop, or when a pop returns nothing.
    while (written && !m_stopping && m_queue.pop(packet)) {
        written = writePacket(output.get(), packet);
    }
    m_stats.setPublishing(false);
    if (m_stopping) {
        // Closing the connection (the output's owner) unpublishes the stream on the server.
        return Outcome::Stopped;
    }
    m_stats.setError(kErrMediaConnectionLost, "the connection to the media server broke");
    if (m_onBroken) {
        m_onBroken(kErrMediaConnectionLost);
    }
    return Outcome::Broken;
}

RtmpPublisher::Outcome RtmpPublisher::connect(const EncodedPacket& first,
                                              OutputContextPtr& output) {
    // The URL carries the secret key, so it goes only to openRtmpPublishing and never into an
    // error text.
    const std::string url = m_rtmpUrl + "/" + m_key.streamName + "?key=" + m_key.key;
    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, nullptr, "flv", nullptr) < 0 || !raw) {
        m_stats.setError(kErrMediaEncoderFailed, "the FLV muxer is not available");
        return Outcome::Failed;
    }
    // From here on, every early return frees the context through its owner.
    OutputContextPtr context(raw);
    // The interrupt callback lets the deadlines armed below, or the stop, abort a blocking connect
    // or write.
    context->interrupt_callback = m_interrupt.callback();
    context->flags |= AVFMT_FLAG_FLUSH_PACKETS;

    const VideoFormat& video = *first.videoFormat;
    AVStream* videoStream = avformat_new_stream(context.get(), nullptr);
    AVStream* audioStream = avformat_new_stream(context.get(), nullptr);
    if (!videoStream || !audioStream) {
        m_stats.setError(kErrMediaEncoderFailed, "out of memory for the stream");
        return Outcome::Failed;
    }
    // Millisecond time bases match dtsMs and ptsMs, which writePacket() uses directly as
    // timestamps.
    videoStream->time_base = AVRational{1, 1000};
    audioStream->time_base = AVRational{1, 1000};
    if (!describeVideoStream(videoStream, video) ||
        !describeAudioStream(audioStream, *m_audioFormat)) {
        m_stats.setError(kErrMediaEncoderFailed, "out of memory for the stream");
        return Outcome::Failed;
    }

    // The connection's small socket buffer keeps a stall in the queue, where whole groups of
    // pictures can be dropped, instead of seconds of stale pictures waiting in the kernel.
    m_interrupt.arm(kConnectLimit);
    std::string errorText;
    const int opened = openRtmpPublishing(context.get(), url, m_rtmpUrl, errorText);
    // A connection aborted by the stop looks like a failure, so the flag is checked before the
    // result.
    if (m_stopping) {
        return Outcome::Stopped;
    }
    if (opened != kOk) {
        m_stats.setError(opened, errorText);
        // Unreachable keeps the key and backs off; any other refusal makes run() fetch a new key.
        return opened == kErrMediaServerUnreachable ? Outcome::Failed : Outcome::KeyRejected;
    }
    m_interrupt.arm(kWriteLimit);
    const int header = avformat_write_header(context.get(), nullptr);
    if (header < 0) {
        m_stats.setError(kErrMediaConnectionLost,
                         "cannot start the stream: " + ffmpegErrorText(header));
        return m_stopping ? Outcome::Stopped : Outcome::Failed;
    }
    // Timestamps are rebased so the stream starts at 0 with this key frame: a first dtsMs of 12000
    // becomes dts 0. A last DTS of -1 lets that 0 pass writePacket()'s strictly increasing check.
    m_sentFormat = first.videoFormat;
    m_baseMs = first.dtsMs;
    m_lastDts[kVideoIndex] = -1;
    m_lastDts[kAudioIndex] = -1;
    output = std::move(context);
    return Outcome::Accepted;
}

bool RtmpPublisher::writePacket(AVFormatContext* output, EncodedPacket& encoded) {
    const bool video = encoded.kind == EncodedPacket::Kind::Video;
    const int index = video ? kVideoIndex : kAudioIndex;
    // With a base of 12000, an audio packet at 11980 gives -20 and is skipped; returning true
    // keeps the session going.
    const int64_t dts = encoded.dtsMs - m_baseMs;
    // Sound from before the first picture of this connection, and anything out of order for
    // its track, would make the muxer fail: it is left out.
    if (dts < 0 || dts <= m_lastDts[index]) {
        return true;
    }
    m_lastDts[index] = dts;
    PacketPtr packet(av_packet_alloc());
    // av_new_packet also allocates padding past the copied bytes. A failure here ends the session
    // as broken.
    if (!packet || av_new_packet(packet.get(), static_cast<int>(encoded.data.size())) < 0) {
        return false;
    }
    std::memcpy(packet->data, encoded.data.data(), encoded.data.size());
    packet->stream_index = index;
    packet->dts = dts;
    // PTS is kept no lower than DTS, because the muxer rejects a packet shown before it is
    // decoded.
    packet->pts = std::max(encoded.ptsMs - m_baseMs, dts);
    packet->duration = 0;
    if (encoded.keyFrame) {
        packet->flags |= AV_PKT_FLAG_KEY;
    }
    // Formats are compared by pointer, so a new VideoFormat object sends a new sequence header
    // even when its contents are equal.
    if (video && encoded.videoFormat && encoded.videoFormat != m_sentFormat) {
        // The encoder was opened again (another source or size): the muxer sends the new
        // parameter sets as a new sequence header before this key frame.
        const auto& extradata = encoded.videoFormat->extradata;
        uint8_t* side =
            av_packet_new_side_data(packet.get(), AV_PKT_DATA_NEW_EXTRADATA, extradata.size());
        if (!side) {
            return false;
        }
        std::memcpy(side, extradata.data(), extradata.size());
        m_sentFormat = encoded.videoFormat;
    }
    // Re-armed for each packet, so the 5 s limit applies to each write, not to the whole session.
    m_interrupt.arm(kWriteLimit);
    const size_t bytes = encoded.data.size();
    if (av_write_frame(output, packet.get()) < 0) {
        return false;
    }
    // Counted only after the write succeeded.
    m_stats.countSent(bytes);
    return true;
}

bool RtmpPublisher::pause(std::chrono::milliseconds duration) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // wait_for with a predicate returns the predicate's value, so this is true only when the full
    // duration passed without a stop.
    return !m_wake.wait_for(lock, duration, [this] { return m_stopping.load(); });
}

}  // namespace avengine::media
