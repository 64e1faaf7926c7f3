#include "media/UplinkProbe.h"

#include <algorithm>
#include <cstring>
#include <random>

extern "C" {
#include <libavutil/log.h>
}

#include "CrashReport.h"
#include "avengine/AVError.h"
#include "media/FfmpegPointers.h"
#include "media/RtmpConnect.h"
#include "media/UplinkMeter.h"

namespace avengine::media {

namespace {

using Clock = InterruptDeadline::Clock;

// The publisher's limits, so that the test fails where a broadcast would.
constexpr auto kConnectLimit = std::chrono::seconds(5);
constexpr auto kWriteLimit = std::chrono::seconds(5);
// Small enough that the one write the end of the test cuts short hardly matters on a slow link,
// large enough that the sender outruns a fast one.
constexpr int kPacketBytes = 8 * 1024;
// A write that returns later than this waited for the link: copying a packet into the kernel
// takes microseconds.
constexpr auto kWaitedWrite = std::chrono::milliseconds(2);
// Linux holds up to twice the requested send buffer.
constexpr uint64_t kMostBuffered = 2 * static_cast<uint64_t>(kPublishSendBufferBytes);
// The filler is no picture, but the muxer wants a size.
constexpr int kPictureSide = 16;

/// Incompressible filler (xorshift64*), so that a compressing link (a VPN, a proxy) carries it
/// no faster than the pictures of a broadcast.
class Filler {
public:
    Filler() : m_state((static_cast<uint64_t>(std::random_device{}()) << 1) | 1) {}

    void fill(uint8_t* data, size_t size) {
        for (size_t at = 0; at + sizeof(uint64_t) <= size; at += sizeof(uint64_t)) {
            m_state ^= m_state >> 12;
            m_state ^= m_state << 25;
            m_state ^= m_state >> 27;
            const uint64_t value = m_state * 0x2545F4914F6CDD1DULL;
            std::memcpy(data + at, &value, sizeof(value));
        }
    }

private:
    uint64_t m_state;
};

}  // namespace

UplinkProbe::UplinkProbe(Settings settings, FinishedCallback finished)
    : m_settings(std::move(settings)),
      m_keyClient(m_settings.serviceUrl, m_settings.identifier, m_settings.userSig,
                  m_settings.relationId),
      m_finished(std::move(finished)) {
    m_thread = std::thread([this] { runGuarded("avengine-uplink", [this] { run(); }); });
}

UplinkProbe::~UplinkProbe() {
    m_stopping = true;
    m_thread.join();
}

void UplinkProbe::run() {
    // FFmpeg's own messages could name the publish URL, which carries the key.
    av_log_set_level(AV_LOG_QUIET);
    const StreamKeyClient::Result key = m_keyClient.fetch(m_stopping);
    if (m_stopping) {
        return;
    }
    if (key.error != kOk) {
        m_finished(key.error, 0);
        return;
    }
    int measuredKbps = 0;
    const int result = measure(key.key, measuredKbps);
    if (!m_stopping) {
        m_finished(result, result == kOk ? measuredKbps : 0);
    }
}

int UplinkProbe::measure(const StreamKey& key, int& measuredKbps) {
    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, nullptr, "flv", nullptr) < 0 || !raw) {
        return kErrMediaEncoderFailed;
    }
    // Declared before the packet and closed last: after the test its deadline has passed, so
    // closing does not wait for a link that is still full.
    OutputContextPtr output(raw);
    output->interrupt_callback = m_interrupt.callback();
    // Every packet goes to the socket at once: a write that returned has reached the kernel.
    output->flags |= AVFMT_FLAG_FLUSH_PACKETS;
    AVStream* stream = avformat_new_stream(output.get(), nullptr);
    PacketPtr packet(av_packet_alloc());
    if (!stream || !packet || av_new_packet(packet.get(), kPacketBytes) < 0) {
        return kErrMediaEncoderFailed;
    }
    // FLV's own picture codec: the server keeps no configuration record of it to parse, so
    // filler passes as pictures.
    stream->time_base = AVRational{1, 1000};
    stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    stream->codecpar->codec_id = AV_CODEC_ID_FLV1;
    stream->codecpar->width = kPictureSide;
    stream->codecpar->height = kPictureSide;

    const std::string url = m_settings.probeUrl + "/" + key.streamName + "?key=" + key.key;
    m_interrupt.arm(kConnectLimit);
    // The failure's text has nowhere to go: the caller learns the code alone.
    std::string errorText;
    const int opened = openRtmpPublishing(output.get(), url, m_settings.probeUrl, errorText);
    if (opened != kOk) {
        return opened;
    }
    m_interrupt.arm(kWriteLimit);
    if (avformat_write_header(output.get(), nullptr) < 0) {
        return kErrMediaConnectionLost;
    }

    Filler filler;
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + std::chrono::milliseconds(m_settings.durationMs);
    Clock::time_point stoppedAt = end;
    UplinkMeter meter(start, kWaitedWrite, kMostBuffered);
    while (!m_stopping) {
        const Clock::time_point begun = Clock::now();
        if (begun >= end) {
            break;
        }
        filler.fill(packet->data, kPacketBytes);
        packet->stream_index = 0;
        // Time stamps advance with the clock, as a live stream's do.
        packet->dts = std::chrono::duration_cast<std::chrono::milliseconds>(begun - start).count();
        packet->pts = packet->dts;
        packet->flags = AV_PKT_FLAG_KEY;
        // A write gives up at the end of the test, or as the publisher's would when it made no
        // progress for its limit.
        m_interrupt.armAt(std::min(end, begun + kWriteLimit));
        const int written = av_write_frame(output.get(), packet.get());
        const Clock::time_point ended = Clock::now();
        if (written < 0) {
            if (ended < end) {
                return kErrMediaConnectionLost;
            }
            meter.addUnfinishedWrite(begun, ended);
            break;
        }
        meter.addWrite(begun, ended, kPacketBytes);
        stoppedAt = std::max(end, ended);
    }
    measuredKbps = meter.kbps(stoppedAt);
    return kOk;
}

std::unique_ptr<UplinkMeasurement> startUplinkMeasurement(
    UplinkMeasurement::Settings settings, UplinkMeasurement::FinishedCallback finished) {
    return std::make_unique<UplinkProbe>(std::move(settings), std::move(finished));
}

}  // namespace avengine::media
