#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "media/AudioEncoder.h"
#include "media/EncoderProfile.h"
#include "media/MediaClock.h"
#include "media/PacketQueue.h"
#include "media/RecordingTap.h"
#include "media/StreamStatistics.h"
#include "media/VideoEncoder.h"

namespace avengine::media {

/// The encoder thread: takes the newest picture of the source being sent and the microphone's
/// sound (silence while it is closed, so the stream always has sound), encodes them with
/// timestamps of one MediaClock and pushes the packets into the queue, offering each to the
/// local recording's tap first.
///
/// Capture threads only copy into a slot and return: a picture not yet taken is replaced by a
/// newer one. Sound is encoded 100 ms behind the clock, so that the microphone's fragments
/// have arrived; what has not arrived by then is filled with silence.
///
/// All public functions are thread-safe. The destructor signals the thread and joins it.
class MediaEncoder {
public:
    /// Opens the audio encoder and starts the thread; throws std::runtime_error when the audio
    /// encoder cannot be opened. queue, recording and stats must outlive the object.
    MediaEncoder(PacketQueue& queue, RecordingTap& recording, StreamStatistics& stats,
                 const VideoProfile& cameraProfile);
    ~MediaEncoder();

    MediaEncoder(const MediaEncoder&) = delete;
    MediaEncoder& operator=(const MediaEncoder&) = delete;

    /// A picture of a video source (capture thread; data valid only during the call).
    void offerPicture(int srcType, const uint8_t* bgr, int width, int height);
    /// 48 kHz mono samples of the microphone (its capture thread).
    void offerSamples(const int16_t* samples, size_t count);

    /// Which sources are on; captureFps is the rate the source delivers at.
    void setSourceOn(int srcType, bool on, int captureFps);
    /// The source sent while both are on (kVideoSrcTypeCamera or kVideoSrcTypeScreen).
    void selectSource(int srcType);
    void setCameraProfile(const VideoProfile& profile);
    void setMicrophoneOn(bool on);

    /// What the sound packets are; fixed for the object's life.
    const std::shared_ptr<const AudioFormat>& audioFormat() const { return m_audio.format(); }

private:
    struct Picture {
        std::vector<uint8_t> pixels;
        int width = 0;
        int height = 0;
        int64_t ptsMs = 0;
    };

    void run();
    /// The source whose pictures are sent now; 0 for none. Called with the lock held.
    int sendingSource() const;
    /// The profile for a picture of the sending source. Called with the lock held.
    VideoProfile profileFor(int source, int width, int height) const;
    void encodePicture(const Picture& picture, const VideoProfile& profile, bool forceKey,
                       std::vector<EncodedPacket>& out);
    void encodeSound(const std::vector<int16_t>& samples, std::vector<EncodedPacket>& out);

    PacketQueue& m_queue;
    RecordingTap& m_recording;
    StreamStatistics& m_stats;
    const MediaClock m_clock;
    AudioEncoder m_audio;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    bool m_cameraOn = false;
    bool m_screenOn = false;
    int m_screenFps = 10;
    int m_selected = 1;
    bool m_micOn = false;
    VideoProfile m_cameraProfile;
    Picture m_pending;
    bool m_hasPending = false;
    int m_pendingSource = 0;
    std::deque<int16_t> m_micSamples;

    // Owned by the thread.
    std::unique_ptr<VideoEncoder> m_video;
    int m_encodedSource = 0;
    int64_t m_lastPictureMs = -1;
    int64_t m_samplesEncoded = 0;

    std::thread m_thread;
};

}  // namespace avengine::media
