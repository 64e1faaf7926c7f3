/*
 * Runs one encoder thread that wakes when a picture is offered, and at least every kSoundPeriod.
 * It takes the pending picture and the sound frames the clock says are due under m_mutex, then
 * encodes and pushes them with the lock released. Capture calls only copy into the pending slot or
 * the microphone deque under that same mutex. The setters change the state that sendingSource()
 * and profileFor() read. The video encoder is rebuilt whenever the wanted profile changes, and
 * sound timestamps follow the count of samples encoded rather than when samples arrived.
 */
#include "media/MediaEncoder.h"

#include <algorithm>
#include <stdexcept>

#include "CrashReport.h"
#include "avengine/AVError.h"
#include "avengine/VideoFrame.h"

namespace avengine::media {

namespace {
// Sound is encoded this many samples behind the clock, a tenth of a second at kSampleRate.
constexpr int64_t kSoundDelaySamples = AudioEncoder::kSampleRate / 10;
// More than this waiting means the microphone runs ahead of the clock: the oldest goes.
constexpr size_t kMaxMicSamples = AudioEncoder::kSampleRate * 3 / 10;
// Longest sleep of the thread, so sound keeps being encoded while no picture arrives.
constexpr auto kSoundPeriod = std::chrono::milliseconds(10);
}  // namespace

MediaEncoder::MediaEncoder(PacketQueue& queue, RecordingTap& recording, StreamStatistics& stats,
                           const VideoProfile& cameraProfile)
    : m_queue(queue), m_recording(recording), m_stats(stats), m_cameraProfile(cameraProfile) {
    // The thread is started in the body, after every member it reads has been initialised.
    m_thread = std::thread([this] { runGuarded("avengine-encoder", [this] { run(); }); });
}

MediaEncoder::~MediaEncoder() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the lock so the thread cannot miss the wake-up between its predicate check and
        // its wait.
        m_stopping = true;
    }
    m_wake.notify_all();
    // Joined before any member is destroyed, since the thread uses the encoders, the queue and the
    // tap.
    m_thread.join();
}

void MediaEncoder::offerPicture(int srcType, const uint8_t* bgr, int width, int height) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A picture of a source that is not being sent is dropped before any copy.
        if (srcType != sendingSource() || width < 2 || height < 2) {
            return;
        }
        // Three bytes per BGR pixel, e.g. 640x480 gives 921600 bytes, then
        // VideoEncoder::kInputPadding more are appended.
        const size_t bytes = static_cast<size_t>(width) * height * 3;
        m_pending.pixels.assign(bgr, bgr + bytes);
        m_pending.pixels.resize(bytes + VideoEncoder::kInputPadding);
        m_pending.width = width;
        m_pending.height = height;
        // Stamped when offered, so a picture waiting in the slot keeps its capture time.
        m_pending.ptsMs = m_clock.nowMs();
        m_pendingSource = srcType;
        m_hasPending = true;
    }
    m_wake.notify_one();
}

void MediaEncoder::offerSamples(const int16_t* samples, size_t count) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_micOn) {
        return;
    }
    m_micSamples.insert(m_micSamples.end(), samples, samples + count);
    // Keeps only the newest kMaxMicSamples, dropping from the front.
    while (m_micSamples.size() > kMaxMicSamples) {
        m_micSamples.pop_front();
    }
}

void MediaEncoder::setSourceOn(int srcType, bool on, int captureFps) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (srcType == kVideoSrcTypeCamera) {
        m_cameraOn = on;
    } else if (srcType == kVideoSrcTypeScreen) {
        m_screenOn = on;
        // Only the screen's rate is kept; profileFor() uses it, and the camera's rate is not used
        // here.
        m_screenFps = captureFps;
    }
}

void MediaEncoder::selectSource(int srcType) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_selected = srcType;
}

void MediaEncoder::setCameraProfile(const VideoProfile& profile) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cameraProfile = profile;
}

void MediaEncoder::setMicrophoneOn(bool on) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_micOn = on;
    if (!on) {
        // Clearing on close means no old microphone sound is sent after a reopen.
        m_micSamples.clear();
    }
}

int MediaEncoder::sendingSource() const {
    const bool cameraWanted = m_selected == kVideoSrcTypeCamera;
    // Camera wins when selected or when the screen is off, e.g. camera and screen on with the
    // screen selected gives the screen.
    if (m_cameraOn && (cameraWanted || !m_screenOn)) {
        return kVideoSrcTypeCamera;
    }
    return m_screenOn ? kVideoSrcTypeScreen : kVideoSrcTypeNone;
}

VideoProfile MediaEncoder::profileFor(int source, int width, int height) const {
    if (source == kVideoSrcTypeScreen) {
        // The screen's profile is derived from the camera profile, the picture size and the screen
        // rate; if it differs, encodePicture() rebuilds the encoder.
        return screenProfile(m_cameraProfile, width, height, m_screenFps);
    }
    return m_cameraProfile;
}

void MediaEncoder::run() {
    std::vector<EncodedPacket> packets;
    Picture picture;
    const size_t frameSamples = static_cast<size_t>(m_audio.frameSize());
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopping) {
        // Wakes on a new picture, on stop, or after kSoundPeriod.
        m_wake.wait_for(lock, kSoundPeriod, [this] { return m_stopping || m_hasPending; });
        if (m_stopping) {
            break;
        }
        packets.clear();
        // A picture of a source that was switched away from in the meantime is not sent.
        const int source = sendingSource();
        const bool hasPicture = m_hasPending && m_pendingSource == source;
        m_hasPending = false;
        VideoProfile profile;
        if (hasPicture) {
            std::swap(picture, m_pending);
            profile = profileFor(source, picture.width, picture.height);
        }
        // The first picture after a source switch is forced to a key frame.
        const bool sourceChanged = hasPicture && source != m_encodedSource;
        // Worked example with a frame of 1024 samples, 2048 encoded and due 5000: frames are
        // collected while 2048 + 1024·(n+1) ≤ 5000, giving two frames (up to 4096).
        const int64_t due = m_clock.samplesDue(AudioEncoder::kSampleRate) - kSoundDelaySamples;
        const auto frame = static_cast<int64_t>(frameSamples);
        std::vector<std::vector<int16_t>> frames;
        while (m_samplesEncoded + frame * (1 + static_cast<int64_t>(frames.size())) <= due) {
            std::vector<int16_t> samples(frameSamples, 0);
            // Samples the microphone has not delivered stay zero, so a late or closed microphone
            // gives silence, not a gap.
            const size_t available = std::min(frameSamples, m_micSamples.size());
            std::copy_n(m_micSamples.begin(), available, samples.begin());
            m_micSamples.erase(m_micSamples.begin(), m_micSamples.begin() + available);
            frames.push_back(std::move(samples));
        }

        // Encoding and pushing run unlocked, so capture threads and setters are not held up by the
        // encoders.
        lock.unlock();
        if (hasPicture) {
            // Both requests are taken: one key frame serves the sender and the recording.
            const bool senderWantsKey = m_queue.takeKeyFrameRequest();
            const bool recordingWantsKey = m_recording.takeKeyFrameRequest();
            const bool keyRequested = senderWantsKey || recordingWantsKey;
            encodePicture(picture, profile, sourceChanged || keyRequested, packets);
            m_encodedSource = source;
        }
        for (const auto& samples : frames) {
            encodeSound(samples, packets);
        }
        for (auto& packet : packets) {
            // Every packet, video too, carries the audio format; the tap sees each packet before
            // it is moved into the queue.
            packet.audioFormat = m_audio.format();
            m_recording.offer(packet);
            m_queue.push(std::move(packet));
        }
        lock.lock();
    }
}

void MediaEncoder::encodePicture(const Picture& picture, const VideoProfile& profile, bool forceKey,
                                 std::vector<EncodedPacket>& out) {
    // With no encoder (first picture or after a failure) or a changed profile, a new one is built
    // and starts on a key frame.
    if (!m_video || m_video->profile() != profile) {
        try {
            m_video = std::make_unique<VideoEncoder>(profile);
        } catch (const std::exception& error) {
            // The picture is dropped; the next picture tries to build the encoder again.
            m_video.reset();
            m_stats.setError(kErrMediaEncoderFailed, error.what());
            return;
        }
        m_stats.setPictureSize(profile.width, profile.height);
        forceKey = true;
    }
    // The encoder needs strictly increasing timestamps; two pictures in one millisecond are
    // spread apart.
    const int64_t ptsMs = std::max(picture.ptsMs, m_lastPictureMs + 1);
    m_lastPictureMs = ptsMs;
    const size_t before = out.size();
    if (!m_video->encode(picture.pixels.data(), picture.width, picture.height, ptsMs, forceKey,
                         out)) {
        m_stats.setError(kErrMediaEncoderFailed, "the H.264 encoder failed on a picture");
        // Dropping the encoder makes the next picture rebuild it, with a key frame.
        m_video.reset();
        return;
    }
    // One count per packet this picture produced, which may be none.
    for (size_t i = before; i < out.size(); ++i) {
        m_stats.countVideoFrame();
    }
}

void MediaEncoder::encodeSound(const std::vector<int16_t>& samples,
                               std::vector<EncodedPacket>& out) {
    const size_t before = out.size();
    if (!m_audio.encode(samples.data(), m_samplesEncoded, out)) {
        m_stats.setError(kErrMediaEncoderFailed, "the AAC encoder failed on a frame");
    }
    // Advanced even when encoding failed, so later sound stays aligned with the clock.
    m_samplesEncoded += static_cast<int64_t>(samples.size());
    for (size_t i = before; i < out.size(); ++i) {
        m_stats.countAudioFrame();
    }
}

}  // namespace avengine::media
