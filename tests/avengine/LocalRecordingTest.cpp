/*
 * Tests local MP4 recording through AVVideoCtrl's startLocalRecording and stopLocalRecording. It
 * covers a normal recording, a recorder killed mid-file, a failed write, an unreachable media
 * server, a volume running full, changes that move the recording into numbered files, the room
 * ending, refused starts, and the one-at-a-time rule. RecordingEnd puts the end callback into the
 * member's own Recorder so its order against room events can be checked, and readRecordedFile
 * inspects what was written. Each test gets a fresh folder from mkdtemp, which TearDown removes.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>
#include <thread>

#include "PublishTestSupport.h"
#include "RecordedFile.h"
#include "RoomTestSupport.h"

using namespace avengine;
using avtest::PublishingMember;
using avtest::readRecordedFile;
using avtest::RecordedFile;
using Clock = std::chrono::steady_clock;

namespace {

constexpr char kCamera[] = "test-pattern:0";
constexpr char kMicrophone[] = "pulse:source:test_source";
/// How long a recording runs: a few fragments, and a quick suite.
constexpr auto kRecordingTime = std::chrono::seconds(3);
/// How long each file of a recording that changes over runs.
constexpr auto kPartTime = std::chrono::milliseconds(1500);
/// How far a file's length may be from the time recorded: the start waits for a key frame,
/// and a killed recorder loses at most the last two seconds.
constexpr double kLengthTolerance = 2.0;
/// Where the pictures of a file begin: at 0, give or take a picture.
constexpr double kStartTolerance = 0.1;
// A decimal megabyte: 1,000,000 bytes.
constexpr uint64_t kMegabyte = 1000 * 1000;

// Predicate for waitForStats: true once the stream is publishing.
bool isPublishing(const AVStreamStats& stats) {
    return stats.publishing;
}

// Seconds as a fraction, measured on the steady clock so changes to the wall clock do not affect
// it.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

/// The names of the files in a folder, sorted.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    // Throws std::filesystem::filesystem_error if the folder is missing.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Sorted because the order of directory iteration is unspecified.
    std::sort(names.begin(), names.end());
    return names;
}

std::string contentOf(const std::string& path) {
    std::ifstream file(path);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

/// How a recording ended: "recording ended <result>" among the member's events (so that its
/// order against the exit shows), and its files.
class RecordingEnd {
public:
    // Shares the member's Recorder so the end event can be ordered against room events.
    explicit RecordingEnd(avtest::Recorder& events) : m_events(events) {}

    // The files are stored before the event is added, so a test that has seen the event reads the
    // final list.
    static void onEnded(int result, const std::vector<std::string>& files, void* data) {
        auto* self = static_cast<RecordingEnd*>(data);
        {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            self->m_files = files;
        }
        self->m_events.add("recording ended " + std::to_string(result));
    }

    bool waitFor(int result) {
        return m_events.waitForEvent("recording ended " + std::to_string(result));
    }
    // Counts every end event, whatever its result; a count above one means the callback ran twice.
    int count() const {
        const auto events = m_events.events();
        return static_cast<int>(std::count_if(events.begin(), events.end(), [](const auto& e) {
            return e.rfind("recording ended ", 0) == 0;
        }));
    }
    std::vector<std::string> files() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_files;
    }

private:
    avtest::Recorder& m_events;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_files;
};

/// A file that a finished recording wrote: H.264 at the given size, every packet decoded, its
/// pictures starting at 0, and complete (with its index).
void expectCompleteFile(const std::string& path, int width, int height) {
    // Names the file in every failure this helper reports.
    SCOPED_TRACE(path);
    const RecordedFile file = readRecordedFile(path);
    // An ASSERT here returns only from this helper; the calling test carries on.
    ASSERT_TRUE(file.opened);
    EXPECT_EQ(file.videoCodec, "h264");
    EXPECT_EQ(file.width, width);
    EXPECT_EQ(file.height, height);
    EXPECT_EQ(file.audioCodec, "aac");
    EXPECT_GT(file.videoFrames, 0);
    EXPECT_GT(file.audioFrames, 0);
    EXPECT_EQ(file.decodeErrors, 0);
    EXPECT_NEAR(file.videoStart, 0, kStartTolerance);
    EXPECT_TRUE(file.indexed);
}

/// The publishing suite's servers, and a fresh folder for each test's recordings.
class LocalRecordingTest : public avtest::PublishingSuite {
protected:
    void SetUp() override {
        PublishingSuite::SetUp();
        // mkdtemp rewrites the Xs in place and creates the folder.
        char pattern[] = "/tmp/avengine-recording-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        // The error code absorbs any failure, so teardown never throws.
        std::filesystem::remove_all(m_folder, ignored);
    }

    std::string m_folder;
};

}  // namespace

TEST_F(LocalRecordingTest, TheRecordingOfThePublishedStreamPlaysWithPicturesAndSound) {
    PublishingMember member(m_library, m_userId, m_userSig, "SD");
    ASSERT_EQ(member.selectAudio(kMicrophone, true), 0);
    ASSERT_EQ(member.selectVideo(kCamera, true), 0);
    // Recording starts only once media is flowing; on failure the stream's last error text is
    // printed.
    ASSERT_TRUE(member.waitForStats(isPublishing)) << member.stats().lastErrorText;
    AVVideoCtrl* video = member.context->getVideoCtrl();
    RecordingEnd end(member.recorder);
    const std::string path = m_folder + "/lesson.mp4";

    // The clock starts before the start call, so the measured time covers the whole recording.
    const auto started = Clock::now();
    ASSERT_EQ(video->startLocalRecording(path, kMegabyte, &RecordingEnd::onEnded, &end), 0);
    std::this_thread::sleep_for(kRecordingTime);
    ASSERT_EQ(video->stopLocalRecording(), 0);
    const double recorded = secondsSince(started);
    // Complete when the stop returns, whenever the callback comes.
    expectCompleteFile(path, 640, 480);
    EXPECT_NEAR(readRecordedFile(path).videoSeconds(), recorded, kLengthTolerance);

    ASSERT_TRUE(end.waitFor(0));
    // Exactly one file at the requested path, since nothing changed while recording.
    EXPECT_EQ(end.files(), std::vector<std::string>{path});
    // The recording has already ended, so a further stop is refused.
    EXPECT_EQ(video->stopLocalRecording(), kErrNotStarted);
    EXPECT_EQ(end.count(), 1);
}

TEST_F(LocalRecordingTest, AKilledRecorderLeavesAFileThatPlays) {
    const std::string path = m_folder + "/killed.mp4";
    avtest::ChildProcess recorder(
        {AVENGINE_RECORDING_MEMBER_PATH, s_environment->workDir, m_userId, path}, 60);
    // The user signature goes to the child over stdin, not on its command line.
    recorder.writeLine(m_userSig);
    std::string started;
    // The child announces its start as "recording <result> <pid>".
    ASSERT_TRUE(recorder.output.waitFor([&](const std::vector<std::string>& lines) {
        for (const std::string& line : lines) {
            if (line.rfind("recording ", 0) == 0) {
                started = line;
                return true;
            }
        }
        return false;
    }));
    const auto begin = Clock::now();
    int result = -1;
    pid_t pid = 0;
    // sizeof counts the terminating zero, so subtracting 1 skips exactly the 10 characters of
    // "recording ".
    std::istringstream(started.substr(sizeof("recording ") - 1)) >> result >> pid;
    ASSERT_EQ(result, 0);
    ASSERT_GT(pid, 0);

    std::this_thread::sleep_for(kRecordingTime);
    // SIGKILL cannot be caught, so the recorder gets no chance to finish the file.
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    const double recorded = secondsSince(begin);
    // Reaps the child before the file is read.
    recorder.wait();

    const RecordedFile file = readRecordedFile(path);
    ASSERT_TRUE(file.opened);
    EXPECT_EQ(file.videoCodec, "h264");
    EXPECT_EQ(file.audioCodec, "aac");
    EXPECT_GT(file.videoFrames, 0);
    EXPECT_EQ(file.decodeErrors, 0);
    EXPECT_NEAR(file.videoStart, 0, kStartTolerance);
    EXPECT_NEAR(file.videoSeconds(), recorded, kLengthTolerance);
    // Nobody finished it.
    EXPECT_FALSE(file.indexed);
}

TEST_F(LocalRecordingTest, AFailedWriteEndsTheRecordingAndTheFileSoFarPlays) {
    const std::string path = m_folder + "/limited.mp4";
    // A few seconds of the test pattern.
    constexpr uint64_t kFileSizeLimit = 48 * 1024;
    avtest::ChildProcess recorder({AVENGINE_RECORDING_MEMBER_PATH, s_environment->workDir, m_userId,
                                   path, std::to_string(kFileSizeLimit)},
                                  60);
    recorder.writeLine(m_userSig);
    // The child prints "ended <result> <path>" when its recording ends.
    ASSERT_TRUE(recorder.output.waitFor([](const std::vector<std::string>& lines) {
        return std::any_of(lines.begin(), lines.end(),
                           [](const auto& line) { return line.rfind("ended ", 0) == 0; });
    })) << ::testing::PrintToString(recorder.output.events());
    // Closing stdin lets the child exit once its recording has ended.
    recorder.closeInput();
    EXPECT_EQ(recorder.wait(), 0);
    const auto lines = recorder.output.events();
    // Exactly two lines of output, the last of which reports the failed write and the path.
    EXPECT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines.back(), "ended " + std::to_string(kErrRecordingFailed) + " " + path);

    // It ends with the last whole fragment that fitted.
    EXPECT_LE(std::filesystem::file_size(path), kFileSizeLimit);
    const RecordedFile file = readRecordedFile(path);
    ASSERT_TRUE(file.opened);
    EXPECT_EQ(file.videoCodec, "h264");
    EXPECT_GT(file.videoFrames, 0);
    EXPECT_EQ(file.decodeErrors, 0);
}

TEST_F(LocalRecordingTest, ABrokenLinkDoesNotThinTheRecording) {
    // Points the media server at a local address. The test then waits until publishing reports
    // kErrMediaServerUnreachable while the camera keeps encoding.
    s_environment->writeLibraryConfig(s_environment->platform->baseUrl(),
                                      "rtmp://127.0.0.1:9/live");
    PublishingMember member(m_library, m_userId, m_userSig, "SD");
    ASSERT_EQ(member.selectVideo(kCamera, true), 0);
    ASSERT_TRUE(member.waitForStats(
        [](const AVStreamStats& stats) { return stats.lastError == kErrMediaServerUnreachable; }));
    AVVideoCtrl* video = member.context->getVideoCtrl();
    RecordingEnd end(member.recorder);
    const std::string path = m_folder + "/offline.mp4";

    // Encoded counts taken before the start and after the stop bracket the recording.
    const uint64_t before = member.stats().videoFramesEncoded;
    ASSERT_EQ(video->startLocalRecording(path, kMegabyte, &RecordingEnd::onEnded, &end), 0);
    std::this_thread::sleep_for(kRecordingTime);
    ASSERT_EQ(video->stopLocalRecording(), 0);
    const AVStreamStats after = member.stats();
    EXPECT_FALSE(after.publishing);
    // The sender's queue dropped pictures meanwhile ...
    EXPECT_GT(after.videoFramesDropped, 0u);

    // ... but the recording has every one encoded while it ran, but for the one or two in
    // progress at its start and its stop.
    const auto encoded = static_cast<int>(after.videoFramesEncoded - before);
    expectCompleteFile(path, 640, 480);
    const RecordedFile file = readRecordedFile(path);
    EXPECT_LE(file.videoFrames, encoded);
    // The file may hold up to 3 fewer frames than were encoded in that time, never more.
    EXPECT_GE(file.videoFrames, encoded - 3);
    ASSERT_TRUE(end.waitFor(0));
}

TEST_F(LocalRecordingTest, AVolumeRunningFullFinishesTheFileAndEndsTheRecording) {
    // The volume's free space is read from this file instead of the disk.
    const std::string figure = s_environment->workDir + "/free-space";
    // 1000 MB free at first, well above the 500 MB the start asks for.
    std::ofstream(figure) << 1000 * kMegabyte << "\n";
    // Appended, so the earlier settings in the file stay in force.
    std::ofstream(s_environment->workDir + "/avengine.ini", std::ios::app)
        << "[recording]\nfree_space_file = " << figure << "\n";
    PublishingMember member(m_library, m_userId, m_userSig, "SD");
    ASSERT_EQ(member.selectVideo(kCamera, true), 0);
    AVVideoCtrl* video = member.context->getVideoCtrl();
    RecordingEnd end(member.recorder);
    const std::string path = m_folder + "/full.mp4";

    ASSERT_EQ(video->startLocalRecording(path, 500 * kMegabyte, &RecordingEnd::onEnded, &end), 0);
    std::this_thread::sleep_for(kRecordingTime);
    // Dropping to 499 MB puts the volume below the 500 MB asked for. That alone ends the recording
    // with kErrRecordingDiskFull, with no stop call.
    std::ofstream(figure) << 499 * kMegabyte << "\n";
    ASSERT_TRUE(end.waitFor(kErrRecordingDiskFull));
    EXPECT_EQ(end.files(), std::vector<std::string>{path});
    expectCompleteFile(path, 640, 480);
    // The recording has already ended, so stop is refused.
    EXPECT_EQ(video->stopLocalRecording(), kErrNotStarted);
    EXPECT_EQ(end.count(), 1);
    std::filesystem::remove(figure);
}

namespace {

/// What happens to the stream while it is recorded.
struct ChangeRow {
    const char* name;
    /// "role": the camera's role goes from SD to HD169 (another size); "camera": the camera is
    /// closed and opened again (the encoder restarts with a new clock, the same size).
    const char* change;
    int width;
    int height;
};

class LocalRecordingChangeTest : public LocalRecordingTest,
                                 public ::testing::WithParamInterface<ChangeRow> {};

}  // namespace

TEST_P(LocalRecordingChangeTest, GoesOnInTheNextNumberedFileAndOverwritesNothing) {
    const ChangeRow row = GetParam();
    const std::string path = m_folder + "/lesson.mp4";
    // An existing file with the requested name must survive untouched.
    std::ofstream(path) << "an earlier lesson";
    PublishingMember member(m_library, m_userId, m_userSig, "SD");
    ASSERT_EQ(member.selectVideo(kCamera, true), 0);
    AVVideoCtrl* video = member.context->getVideoCtrl();
    RecordingEnd end(member.recorder);

    ASSERT_EQ(video->startLocalRecording(path, kMegabyte, &RecordingEnd::onEnded, &end), 0);
    std::this_thread::sleep_for(kPartTime);
    if (std::string(row.change) == "role") {
        ASSERT_EQ(member.context->getRoom()->changeRole("HD169", nullptr, nullptr), 0);
        // Waits until the stats report the new size before recording further.
        ASSERT_TRUE(member.waitForStats([&](const AVStreamStats& stats) {
            return stats.width == row.width && stats.height == row.height;
        }));
    } else {
        // Closing and reopening the camera restarts the encoder at the same size.
        ASSERT_EQ(member.selectVideo(kCamera, false), 0);
        ASSERT_EQ(member.selectVideo(kCamera, true), 0);
    }
    std::this_thread::sleep_for(kPartTime);
    ASSERT_EQ(video->stopLocalRecording(), 0);

    ASSERT_TRUE(end.waitFor(0));
    // lesson.mp4 already exists, so the recording begins in "(2)" and the change moves it on to
    // "(3)".
    const std::string second = m_folder + "/lesson (2).mp4";
    const std::string third = m_folder + "/lesson (3).mp4";
    EXPECT_EQ(end.files(), (std::vector<std::string>{second, third}));
    EXPECT_EQ(contentOf(path), "an earlier lesson");
    expectCompleteFile(second, 640, 480);
    expectCompleteFile(third, row.width, row.height);
    // In sorted order "lesson (2).mp4" comes before "lesson.mp4", because a space sorts before a
    // dot.
    EXPECT_EQ(namesIn(m_folder),
              (std::vector<std::string>{"lesson (2).mp4", "lesson (3).mp4", "lesson.mp4"}));
}

// The role change to HD169 gives 1280x720; the camera restart keeps 640x480.
INSTANTIATE_TEST_SUITE_P(Changes, LocalRecordingChangeTest,
                         ::testing::Values(ChangeRow{"PictureSize", "role", 1280, 720},
                                           ChangeRow{"EncoderRestart", "camera", 640, 480}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

/// How the recording's room entry ends: "exit" (exitRoom) or "destroy" (the context goes).
class LocalRecordingEndOfRoomTest : public LocalRecordingTest,
                                    public ::testing::WithParamInterface<const char*> {};

}  // namespace

TEST_P(LocalRecordingEndOfRoomTest, FinishesTheRecordingAndTellsItFirst) {
    const std::string how = GetParam();
    PublishingMember member(m_library, m_userId, m_userSig, "SD");
    ASSERT_EQ(member.selectVideo(kCamera, true), 0);
    RecordingEnd end(member.recorder);
    const std::string path = m_folder + "/lesson.mp4";
    ASSERT_EQ(member.context->getVideoCtrl()->startLocalRecording(path, kMegabyte,
                                                                  &RecordingEnd::onEnded, &end),
              0);
    std::this_thread::sleep_for(kPartTime);

    if (how == "exit") {
        ASSERT_EQ(member.context->exitRoom(), 0);
        ASSERT_TRUE(member.recorder.waitForEvent("exit"));
        const auto events = member.recorder.events();
        // The end event must appear before the exit event.
        const auto ended = std::find(events.begin(), events.end(), "recording ended 0");
        ASSERT_NE(ended, events.end());
        EXPECT_LT(ended - events.begin(),
                  std::find(events.begin(), events.end(), "exit") - events.begin());
    } else {
        m_library.destroy(member.context);
        // Cleared so the member no longer holds the destroyed context.
        member.context = nullptr;
    }
    // Both paths yield exactly one successful end, recorded by the time the exit event arrives or
    // destroy returns.
    EXPECT_EQ(member.recorder.count("recording ended 0"), 1);
    EXPECT_EQ(end.count(), 1);
    EXPECT_EQ(end.files(), std::vector<std::string>{path});
    expectCompleteFile(path, 640, 480);
}

INSTANTIATE_TEST_SUITE_P(Ends, LocalRecordingEndOfRoomTest, ::testing::Values("exit", "destroy"),
                         [](const auto& info) { return std::string(info.param); });

namespace {

/// A start that is refused: the path ("{folder}" is the test's folder), the free space asked
/// for, the result.
struct RefusalRow {
    const char* name;
    const char* path;
    uint64_t minFreeBytes;
    int result;
};

class LocalRecordingRefusalTest : public LocalRecordingTest,
                                  public ::testing::WithParamInterface<RefusalRow> {};

}  // namespace

TEST_P(LocalRecordingRefusalTest, StartsNothingAndLeavesNoFile) {
    const RefusalRow row = GetParam();
    std::string path = row.path;
    const size_t marker = path.find("{folder}");
    if (marker != std::string::npos) {
        // sizeof("{folder}") - 1 = 8, the marker's length without its terminating zero.
        path.replace(marker, sizeof("{folder}") - 1, m_folder);
    }
    PublishingMember member(m_library, m_userId, m_userSig, "SD");
    ASSERT_EQ(member.selectVideo(kCamera, true), 0);
    AVVideoCtrl* video = member.context->getVideoCtrl();
    RecordingEnd end(member.recorder);

    // The call itself returns the refusal, and no recording starts.
    EXPECT_EQ(video->startLocalRecording(path, row.minFreeBytes, &RecordingEnd::onEnded, &end),
              row.result);
    EXPECT_EQ(video->stopLocalRecording(), kErrNotStarted);
    // Not even an empty file is left, including for refusals decided after the path was checked.
    EXPECT_TRUE(namesIn(m_folder).empty());
    ASSERT_EQ(member.context->exitRoom(), 0);
    ASSERT_TRUE(member.recorder.waitForEvent("exit"));
    // A refused start never calls back, even once the room is left.
    EXPECT_EQ(end.count(), 0);
}

// Each row fails on one rule: path, extension, name, folder, free space, or a folder where nothing
// can be created.
INSTANTIATE_TEST_SUITE_P(
    Refusals, LocalRecordingRefusalTest,
    ::testing::Values(
        RefusalRow{"EmptyPath", "", 0, kErrInvalidArgument},
        RefusalRow{"NotMp4", "{folder}/lesson.mkv", 0, kErrInvalidArgument},
        RefusalRow{"NoNameBeforeTheExtension", "{folder}/.mp4", 0, kErrInvalidArgument},
        RefusalRow{"MissingFolder", "{folder}/missing/lesson.mp4", 0, kErrInvalidArgument},
        RefusalRow{"VolumeBelowTheLimit", "{folder}/lesson.mp4",
                   std::numeric_limits<uint64_t>::max(), kErrRecordingDiskFull},
        // Nobody, not even root, creates files there.
        RefusalRow{"FolderNotWritable", "/proc/lesson.mp4", 0, kErrRecordingFailed}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LocalRecordingTest, RecordsOnlyInARoomAndOneAtATime) {
    avtest::Recorder outside;
    // A context that has started but has not entered any room.
    AVContext* context = avtest::startContext(m_library, outside, m_userId, m_userSig);
    ASSERT_NE(context, nullptr);
    RecordingEnd refused(outside);
    const std::string path = m_folder + "/lesson.mp4";
    EXPECT_EQ(
        context->getVideoCtrl()->startLocalRecording(path, 0, &RecordingEnd::onEnded, &refused),
        kErrNotInRoom);
    EXPECT_EQ(context->getVideoCtrl()->stopLocalRecording(), kErrNotStarted);
    m_library.destroy(context);

    // In a room without a picture: a recording of nothing leaves no file.
    PublishingMember member(m_library, m_userId, m_userSig, "SD");
    AVVideoCtrl* video = member.context->getVideoCtrl();
    RecordingEnd end(member.recorder);
    // Without a picture the start still succeeds and creates the file at once, as the listing
    // below shows.
    ASSERT_EQ(video->startLocalRecording(path, 0, &RecordingEnd::onEnded, &end), 0);
    // A second start while one is running is refused with kErrBusy, whatever its path.
    EXPECT_EQ(video->startLocalRecording(m_folder + "/other.mp4", 0, &RecordingEnd::onEnded, &end),
              kErrBusy);
    EXPECT_EQ(namesIn(m_folder), std::vector<std::string>{"lesson.mp4"});
    EXPECT_EQ(video->stopLocalRecording(), 0);
    EXPECT_EQ(video->stopLocalRecording(), kErrNotStarted);
    ASSERT_TRUE(end.waitFor(0));
    // Nothing was recorded, so the end reports no files and the file made at the start is gone.
    EXPECT_TRUE(end.files().empty());
    EXPECT_TRUE(namesIn(m_folder).empty());
    EXPECT_EQ(end.count(), 1);
    EXPECT_EQ(refused.count(), 0);
}
