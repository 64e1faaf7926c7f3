/*
 * Keeps the wanted sources, microphone, selection and role under one mutex. Through update(), it
 * creates a queue, encoder and RTMP publisher when a video source turns on, and tears them down
 * when both are off. Setters forward to the encoder only while one runs, and a new encoder gets
 * the stored state before the publisher starts. The publisher's callbacks are mapped to the
 * announce and link callbacks, with m_streamLost making lost and back alternate across sender
 * restarts.
 */
#include "media/MediaPipeline.h"

#include <stdexcept>

extern "C" {
#include <libavutil/log.h>
}

#include "avengine/AVError.h"
#include "avengine/VideoFrame.h"

namespace avengine::media {

MediaPipeline::MediaPipeline(Settings settings, const std::string& role, AnnounceCallback announce,
                             LinkCallbacks link)
    : m_settings(std::move(settings)), m_announce(std::move(announce)), m_link(std::move(link)) {
    // FFmpeg's own messages would go to the client's stderr and could name the publish URL,
    // which carries the stream key; failures reach the client through the stream statistics.
    av_log_set_level(AV_LOG_QUIET);
    // An unknown role at construction falls back to SD, while setRole() keeps the previous
    // profile.
    if (!profileForRole(role, m_profile)) {
        profileForRole("SD", m_profile);
    }
}

MediaPipeline::~MediaPipeline() {
    stop();
}

void MediaPipeline::setVideoSource(int srcType, bool on, int captureFps) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (srcType == kVideoSrcTypeCamera) {
        m_cameraOn = on;
        m_cameraFps = captureFps;
    } else if (srcType == kVideoSrcTypeScreen) {
        m_screenOn = on;
        m_screenFps = captureFps;
    } else {
        return;
    }
    // A newly created encoder already got this source in update() and simply gets it once more.
    update();
    if (m_encoder) {
        m_encoder->setSourceOn(srcType, on, captureFps);
    }
}

void MediaPipeline::setMicrophone(bool on) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_micOn = on;
    if (m_encoder) {
        m_encoder->setMicrophoneOn(on);
    }
}

void MediaPipeline::selectSource(int srcType) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_selected = srcType;
    if (m_encoder) {
        m_encoder->selectSource(srcType);
    }
}

void MediaPipeline::setRole(const std::string& role) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!profileForRole(role, m_profile)) {
        return;
    }
    if (m_encoder) {
        m_encoder->setCameraProfile(m_profile);
    }
}

VideoProfile MediaPipeline::cameraProfile() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_profile;
}

void MediaPipeline::offerPicture(int srcType, const uint8_t* bgr, int width, int height) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The pipeline mutex is held during the copy, so the encoder cannot be destroyed mid-call.
    if (m_encoder) {
        m_encoder->offerPicture(srcType, bgr, width, height);
    }
}

void MediaPipeline::offerSamples(const int16_t* samples, size_t count) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_encoder) {
        m_encoder->offerSamples(samples, count);
    }
}

void MediaPipeline::update() {
    const bool wanted = m_cameraOn || m_screenOn;
    if (wanted && !m_encoder) {
        // Each run gets a fresh queue; encoder and publisher hold references to it, so it lives in
        // m_queue until both are gone.
        auto queue = std::make_unique<PacketQueue>();
        std::unique_ptr<MediaEncoder> encoder;
        try {
            encoder = std::make_unique<MediaEncoder>(*queue, m_recordingTap, m_stats, m_profile);
        } catch (const std::exception& error) {
            m_stats.setError(kErrMediaEncoderFailed, error.what());
            // Nothing is started; the next setVideoSource() call tries again.
            return;
        }
        encoder->selectSource(m_selected);
        encoder->setMicrophoneOn(m_micOn);
        encoder->setSourceOn(kVideoSrcTypeCamera, m_cameraOn, m_cameraFps);
        encoder->setSourceOn(kVideoSrcTypeScreen, m_screenOn, m_screenFps);
        // Its callbacks capture this, so the publisher must be reset before the pipeline's members
        // go.
        m_publisher = std::make_unique<RtmpPublisher>(
            *queue, m_stats,
            StreamKeyClient(m_settings.serviceUrl, m_settings.identifier, m_settings.userSig,
                            m_settings.relationId),
            m_settings.rtmpUrl, encoder->audioFormat(),
            [this](const std::string& streamName) { onAccepted(streamName); },
            [this](int error) { onBroken(error); });
        m_encoder = std::move(encoder);
        m_queue = std::move(queue);
    } else if (!wanted && m_encoder) {
        // The sender goes first: it reads the queue the encoder fills.
        m_publisher.reset();
        // The encoder goes before the queue it pushes into.
        m_encoder.reset();
        // This run's drops are kept, so stats() stays cumulative across runs.
        m_droppedBefore += m_queue->droppedVideoFrames();
        m_queue.reset();
        m_stats.setPictureSize(0, 0);
        if (m_announce) {
            // An empty name tells the listener that the stream is gone.
            m_announce(std::string());
        }
    }
}

void MediaPipeline::onAccepted(const std::string& streamName) {
    if (m_announce) {
        m_announce(streamName);
    }
    // Only a reported break makes `back` fire, and only once until the next break.
    if (m_streamLost.exchange(false) && m_link.back) {
        m_link.back();
    }
}

void MediaPipeline::onBroken(int error) {
    // Only the first break since the last acceptance is reported.
    if (!m_streamLost.exchange(true) && m_link.lost) {
        m_link.lost(error);
    }
}

void MediaPipeline::stop() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cameraOn = false;
    m_screenOn = false;
    update();
}

AVStreamStats MediaPipeline::stats() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // With no run the depth is 0 and only earlier drops are counted.
    const int depth = m_queue ? static_cast<int>(m_queue->depth()) : 0;
    const uint64_t dropped = m_droppedBefore + (m_queue ? m_queue->droppedVideoFrames() : 0);
    return m_stats.snapshot(depth, dropped);
}

std::unique_ptr<OwnStream> createOwnStream(OwnStream::Settings settings, const std::string& role,
                                           OwnStream::AnnounceCallback announce,
                                           OwnStream::LinkCallbacks link) {
    return std::make_unique<MediaPipeline>(std::move(settings), role, std::move(announce),
                                           std::move(link));
}

}  // namespace avengine::media
