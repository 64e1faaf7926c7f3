// The media path of a build without FFmpeg and libcurl: nothing is encoded, published,
// played or recorded, and each part says so through the path its failures take.
#include <cstdio>
#include <mutex>
#include <thread>

#include "CrashReport.h"
#include "avengine/AVError.h"
#include "media/OwnStream.h"
#include "media/Recorder.h"
#include "media/RemoteViews.h"
#include "media/UplinkMeasurement.h"

namespace avengine::media {
namespace {

constexpr char kNoPublishing[] = "publishing is not available in this build";

/// Keeps the role's camera settings, so that cameras open as they would while publishing, and
/// reports in its statistics that nothing is published.
class UnpublishedStream final : public OwnStream {
public:
    explicit UnpublishedStream(const std::string& role) { setRole(role); }

    void setVideoSource(int, bool, int) override {}
    void setMicrophone(bool) override {}
    void selectSource(int) override {}
    void setRole(const std::string& role) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!profileForRole(role, m_profile) && m_profile.width == 0) {
            profileForRole("SD", m_profile);
        }
    }
    VideoProfile cameraProfile() const override {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_profile;
    }
    void offerPicture(int, const uint8_t*, int, int) override {}
    void offerSamples(const int16_t*, size_t) override {}
    void stop() override {}
    RecordingTap& recordingTap() override { return m_recordingTap; }
    AVStreamStats stats() override {
        AVStreamStats stats;
        stats.lastError = kErrMediaEncoderFailed;
        stats.lastErrorText = kNoPublishing;
        return stats;
    }

private:
    mutable std::mutex m_mutex;
    VideoProfile m_profile;
    RecordingTap m_recordingTap;
};

/// Ends at once, on a thread of its own as a real test does, with kErrMediaEncoderFailed.
class UnavailableUplinkMeasurement final : public UplinkMeasurement {
public:
    explicit UnavailableUplinkMeasurement(FinishedCallback finished)
        : m_thread([finished = std::move(finished)] {
              runGuarded("avengine-uplink", [&finished] { finished(kErrMediaEncoderFailed, 0); });
          }) {}
    ~UnavailableUplinkMeasurement() override { m_thread.join(); }

private:
    std::thread m_thread;
};

/// Plays nothing; the first view requested writes why to stderr.
class UnplayedViews final : public RemoteViews {
public:
    void setViews(const std::vector<std::pair<std::string, int>>& views) override {
        if (!views.empty()) {
            std::call_once(m_told, [] {
                std::fprintf(stderr,
                             "avengine: other members' streams cannot be played: playing "
                             "is not available in this build\n");
            });
        }
    }
    void setStream(const std::string&, const std::string&) override {}
    void memberLeft(const std::string&) override {}
    void stopAll() override {}

private:
    std::once_flag m_told;
};

}  // namespace

std::unique_ptr<OwnStream> createOwnStream(OwnStream::Settings, const std::string& role,
                                           OwnStream::AnnounceCallback, OwnStream::LinkCallbacks) {
    return std::make_unique<UnpublishedStream>(role);
}

std::unique_ptr<UplinkMeasurement> startUplinkMeasurement(
    UplinkMeasurement::Settings, UplinkMeasurement::FinishedCallback finished) {
    return std::make_unique<UnavailableUplinkMeasurement>(std::move(finished));
}

std::unique_ptr<RemoteViews> createRemoteViews(std::string, RemoteViews::Sink) {
    return std::make_unique<UnplayedViews>();
}

int startRecorder(Recorder::Settings, Recorder::EndedCallback, std::unique_ptr<Recorder>&) {
    std::fprintf(stderr, "avengine: local recording is not available in this build\n");
    return kErrRecordingFailed;
}

}  // namespace avengine::media
