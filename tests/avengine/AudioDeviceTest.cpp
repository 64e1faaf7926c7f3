/*
 * Drives the audio device manager of a live session against a private PulseAudio server. It covers
 * microphone levels from a fed pipe source or a silent null source, a test tone played into a null
 * sink and read back from its monitor, and devices appearing, disappearing and changing default
 * while the session runs. Each test skips when pulseaudio or pactl is not on the path, then starts
 * its own server with the modules it needs, then a Library and a Session. The operation callback
 * is installed before a device is selected, so the "open"/"close" events the test waits on are
 * recorded.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "AvEngineTestSupport.h"
#include "PulseTestServer.h"

using namespace avengine;
using avtest::Library;
using avtest::PulseServer;
using avtest::Session;

namespace {

/// Polls the microphone's level until `windows` windows have been measured (a deadline only
/// keeps a broken library from hanging the run).
AVAudioLevel waitForWindows(AVAudioDeviceMgr* audio, unsigned long long windows) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    AVAudioLevel level;
    // The loop also stops on the first nonzero return from getMicLevel, handing back `level` as it
    // then stands, so the caller can see fewer windows than it asked for.
    while (audio->getMicLevel(level) == 0 && level.windows < windows &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return level;
}

/// Records "change" for every device-change callback.
void recordChange(AVDeviceMgr*, void* data) {
    // The data pointer must be the Recorder given to setDeviceChangeCallback.
    static_cast<avtest::Recorder*>(data)->add("change");
}

/// Waits for more change callbacks than `before`.
bool waitForChangeAfter(avtest::Recorder& recorder, int before) {
    // Counts rather than searches: the Recorder keeps every earlier event, so
    // waitForEvent("change") would already hold after the first change and could not wait for the
    // next one.
    return recorder.waitFor([before](const std::vector<std::string>& events) {
        return std::count(events.begin(), events.end(), "change") > before;
    });
}

double dbfs(double value) {
    // Converts a 16-bit sample magnitude to dBFS against 32768: 16384 gives 20·log10(0.5) ≈ -6.02,
    // and 32768 gives 0.
    return 20 * std::log10(value / 32768.0);
}

bool pulseInstalled() {
    return avtest::onPath("pulseaudio") && avtest::onPath("pactl");
}

/// Writes a 1 kHz sine at half of full scale (-6.02 dBFS peak, -9.03 dBFS RMS) into the FIFO
/// of a pipe source: `windows` level windows of it, in one write that the pipe holds whole.
bool feedSine(const std::string& fifo, size_t windows) {
    // 2400 samples make one level window (50 ms at 48 kHz), so 10 windows are 24000 samples, or
    // 48000 bytes.
    std::vector<int16_t> samples(windows * 2400);
    for (size_t i = 0; i < samples.size(); ++i) {
        // A period of 48 samples at 48 kHz is 1 kHz; 2400 is a multiple of 48, so every window
        // holds 50 whole periods.
        samples[i] = static_cast<int16_t>(std::lround(16384 * std::sin(2 * M_PI * i / 48)));
    }
    // As with any POSIX FIFO, opening it for writing blocks until a reader has it open.
    const int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const size_t bytes = samples.size() * sizeof(int16_t);
    const bool written = write(fd, samples.data(), bytes) == static_cast<ssize_t>(bytes);
    // Closing leaves the pipe without a writer, so these windows are all the source ever carries.
    close(fd);
    return written;
}

struct MicLevelCase {
    const char* name;
    /// Fed by the test through a pipe, or a null source's digital silence.
    bool sine;
    // The expected levels are compared within 1 dB, because the sound passes through the sound
    // server before it is measured.
    float peakDbfs;
    float rmsDbfs;
};

class AvEngineMicLevel : public ::testing::TestWithParam<MicLevelCase> {};

}  // namespace

TEST_P(AvEngineMicLevel, MeasuresTheOpenMicrophone) {
    if (!pulseInstalled()) {
        GTEST_SKIP() << "pulseaudio is not installed";
    }
    PulseServer pulse(std::vector<std::string>{});
    ASSERT_TRUE(pulse.started());
    const std::string fifo = pulse.folder() + "/mic.fifo";
    ASSERT_GE(pulse.loadModule(GetParam().sine ? "module-pipe-source source_name=mic file=" + fifo +
                                                     " format=s16le rate=48000 channels=1"
                                               : std::string("module-null-source source_name=mic")),
              0);
    Library library;
    Session session(library, "alice", 93);
    AVAudioDeviceMgr* audio = session.context->getAudioDeviceMgr();
    audio->setDeviceOperationCallback(avtest::recordOperation, &session.recorder);
    AVAudioLevel level;
    level.micOpen = true;
    // `micOpen` is preset to true, so the check below shows that getMicLevel overwrites it while
    // no microphone is selected.
    ASSERT_EQ(audio->getMicLevel(level), 0);
    EXPECT_FALSE(level.micOpen);
    EXPECT_EQ(level.peakDbfs, kAudioLevelFloorDbfs);

    // The id is built from the direction and the name given in source_name, as
    // "pulse:sink:speaker" is for the sink.
    const std::string id = "pulse:source:mic";
    ASSERT_NE(audio->getDeviceById(id), nullptr);
    ASSERT_EQ(audio->selectInputDevice(id, true), 0);
    // The open completes asynchronously and is reported as "open <id> 0"; levels are only read
    // after that.
    ASSERT_TRUE(session.recorder.waitForEvent("open " + id + " 0"));
    if (GetParam().sine) {
        ASSERT_TRUE(feedSine(fifo, 10));
        level = waitForWindows(audio, 10);
        // The count is exact because the pipe received only the ten windows that feedSine wrote.
        EXPECT_EQ(level.windows, 10u);
    } else {
        // The null source yields silence for as long as it is open, so only a lower bound on the
        // count holds.
        level = waitForWindows(audio, 3);
        EXPECT_GE(level.windows, 3u);
    }
    EXPECT_TRUE(level.micOpen);
    EXPECT_NEAR(level.peakDbfs, GetParam().peakDbfs, 1.0);
    EXPECT_NEAR(level.rmsDbfs, GetParam().rmsDbfs, 1.0);

    // A pipe source without a writer delivers nothing more: closing must not wait for it.
    ASSERT_EQ(audio->selectInputDevice(id, false), 0);
    ASSERT_TRUE(session.recorder.waitForEvent("close " + id + " 0"));
    ASSERT_EQ(audio->getMicLevel(level), 0);
    EXPECT_FALSE(level.micOpen);
    // Closing resets the window count to 0, so a later open measures from scratch.
    EXPECT_EQ(level.windows, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AvEngineMicLevel,
    ::testing::Values(MicLevelCase{"Sine", true, -6.02f, -9.03f},
                      MicLevelCase{"Silence", false, kAudioLevelFloorDbfs, kAudioLevelFloorDbfs}),
    [](const ::testing::TestParamInfo<MicLevelCase>& info) { return info.param.name; });

TEST(AvEngineSpeaker, PlaysTheTestToneThroughTheOpenSpeaker) {
    if (!pulseInstalled()) {
        GTEST_SKIP() << "pulseaudio is not installed";
    }
    PulseServer pulse({"module-null-sink sink_name=speaker rate=48000 channels=1"});
    ASSERT_TRUE(pulse.started());
    Library library;
    Session session(library, "alice", 94);
    AVAudioDeviceMgr* audio = session.context->getAudioDeviceMgr();
    audio->setDeviceOperationCallback(avtest::recordOperation, &session.recorder);
    const std::string id = "pulse:sink:speaker";
    // A tone needs an open speaker; before selectOutputDevice it is refused with kErrNotStarted.
    EXPECT_EQ(audio->playTestTone(1000, 300), kErrNotStarted);
    ASSERT_EQ(audio->selectOutputDevice(id, true), 0);
    ASSERT_TRUE(session.recorder.waitForEvent("open " + id + " 0"));
    // Each pair has one argument out of range (too low or too high a frequency, a zero or too long
    // a duration), and each must be refused before anything plays.
    for (const auto& [frequency, duration] :
         std::vector<std::pair<int, int>>{{19, 300}, {20001, 300}, {1000, 0}, {1000, 10001}}) {
        EXPECT_EQ(audio->playTestTone(frequency, duration), kErrInvalidArgument)
            << frequency << " Hz " << duration << " ms";
    }

    // Reads the null sink's monitor, so what was played into the sink comes back as samples; it
    // connects before the tone starts so the start is not missed.
    avtest::SoundRecorder recorder("speaker.monitor");
    ASSERT_TRUE(recorder.connected());
    ASSERT_EQ(audio->playTestTone(1000, 300), 0);
    // Read until the tone has begun (the speaker's buffer delays it), then through its end
    // and 300 ms of what follows.
    const size_t fragment = 480;
    // The fragment of 480 samples is 10 ms at 48 kHz. A threshold of 300 is about -41 dBFS, which
    // is above silence and far below the tone.
    const int threshold = 300;
    std::vector<int16_t> sound;
    size_t start = 0;
    for (bool heard = false; !heard;) {
        // 240000 samples are 5 s of sound; past that the test fails instead of reading forever.
        ASSERT_LT(sound.size(), 48000u * 5) << "no tone within 5 s of sound";
        const size_t from = sound.size();
        ASSERT_TRUE(recorder.read(sound, fragment));
        // `start` ends at the first sample above the threshold, because the loop sets it before
        // testing `heard` and stops right after.
        for (size_t i = from; i < sound.size() && !heard; ++i) {
            heard = std::abs(sound[i]) > threshold;
            start = i;
        }
    }
    // 28800 samples are 600 ms more: the 300 ms tone and the 300 ms after it.
    ASSERT_TRUE(recorder.read(sound, 48000 * 6 / 10));
    size_t end = start;
    // `end` becomes the last sample above the threshold anywhere after `start`.
    for (size_t i = start; i < sound.size(); ++i) {
        if (std::abs(sound[i]) > threshold) {
            end = i;
        }
    }
    // The fades begin and end below the threshold, a little inside the 300 ms.
    EXPECT_NEAR((end - start) / 48.0, 300, 5);

    // The steady middle: its level, and its frequency from the zero crossings.
    const size_t from = start + 4800;
    // 4800 samples (100 ms) are skipped at each end, past the fades, which leaves about 100 ms of
    // steady tone.
    const size_t to = end - 4800;
    int peak = 0;
    double squares = 0;
    int crossings = 0;
    for (size_t i = from; i < to; ++i) {
        peak = std::max(peak, std::abs(static_cast<int>(sound[i])));
        squares += static_cast<double>(sound[i]) * sound[i];
        // `from` is at least 4800, so sound[i - 1] stays in range.
        crossings += (sound[i] < 0) != (sound[i - 1] < 0);
    }
    // The test expects a peak of -12 dBFS and an RMS 3.01 dB lower, as for a sine.
    EXPECT_NEAR(dbfs(peak), -12, 1);
    EXPECT_NEAR(dbfs(std::sqrt(squares / (to - from))), -15.01, 1);
    // There are two zero crossings per period: about 200 crossings in 0.1 s give 200 / 2 / 0.1 =
    // 1000 Hz.
    EXPECT_NEAR(crossings / 2.0 / ((to - from) / 48000.0), 1000, 10);
    // Silence after the end.
    int after = 0;
    // Starts 48 samples (1 ms) past the last loud sample, so the fade's tail below the threshold
    // is not counted.
    for (size_t i = end + 48; i < sound.size(); ++i) {
        after = std::max(after, std::abs(static_cast<int>(sound[i])));
    }
    EXPECT_LE(after, 1);

    ASSERT_EQ(audio->selectOutputDevice(id, false), 0);
    ASSERT_TRUE(session.recorder.waitForEvent("close " + id + " 0"));
    // Once the speaker is closed, tones are refused again just as before it was opened.
    EXPECT_EQ(audio->playTestTone(1000, 300), kErrNotStarted);
}

TEST(AvEnginePulsePlug, FollowsSourcesComingAndGoingAndTheDefault) {
    if (!pulseInstalled()) {
        GTEST_SKIP() << "pulseaudio is not installed";
    }
    PulseServer pulse({"module-null-sink sink_name=speaker", "module-null-source source_name=mic"});
    ASSERT_TRUE(pulse.started());
    // The default is set before the session starts, so the flags are right from the first lookup.
    ASSERT_TRUE(pulse.pactl("set-default-source mic"));
    Library library;
    Session session(library, "alice", 95);
    AVAudioDeviceMgr* audio = session.context->getAudioDeviceMgr();
    audio->setDeviceOperationCallback(avtest::recordOperation, &session.recorder);
    audio->setDeviceChangeCallback(recordChange, &session.recorder);
    ASSERT_NE(audio->getDeviceById("pulse:source:mic"), nullptr);
    EXPECT_TRUE(audio->getDeviceById("pulse:source:mic")->getInfo().isDefault);
    EXPECT_TRUE(audio->getDeviceById("pulse:sink:speaker")->getInfo().isDefault);
    const std::string extra = "pulse:source:extra";
    EXPECT_EQ(audio->getDeviceById(extra), nullptr);

    // Plugged in: the change is told without anyone listing, and the device is found.
    const int module = pulse.loadModule("module-null-source source_name=extra");
    ASSERT_GE(module, 0);
    ASSERT_TRUE(waitForChangeAfter(session.recorder, 0));
    ASSERT_NE(audio->getDeviceById(extra), nullptr);
    EXPECT_FALSE(audio->getDeviceById(extra)->getInfo().isDefault);

    // A new default is a change too, and moves the flag.
    int changes = session.recorder.count("change");
    // The count is taken just before the pactl call, so only the change this call causes ends the
    // wait.
    ASSERT_TRUE(pulse.pactl("set-default-source extra"));
    ASSERT_TRUE(waitForChangeAfter(session.recorder, changes));
    EXPECT_TRUE(audio->getDeviceById(extra)->getInfo().isDefault);
    EXPECT_FALSE(audio->getDeviceById("pulse:source:mic")->getInfo().isDefault);

    // Unplugged while open: told, no longer found or opened, and still closed cleanly.
    ASSERT_EQ(audio->selectInputDevice(extra, true), 0);
    ASSERT_TRUE(session.recorder.waitForEvent("open " + extra + " 0"));
    // At least one measured window shows that capture is running before the source is removed.
    ASSERT_GE(waitForWindows(audio, 1).windows, 1u);
    changes = session.recorder.count("change");
    ASSERT_TRUE(pulse.pactl("unload-module " + std::to_string(module)));
    ASSERT_TRUE(waitForChangeAfter(session.recorder, changes));
    // While the removed device is still open it stays findable so it can be closed, but selecting
    // it again is refused.
    EXPECT_NE(audio->getDeviceById(extra), nullptr);
    EXPECT_EQ(audio->selectInputDevice(extra, true), kErrDeviceNotFound);
    AVAudioLevel level;
    ASSERT_EQ(audio->getMicLevel(level), 0);
    EXPECT_TRUE(level.micOpen);
    // The microphone is still reported open, but it measures nothing once its source is gone.
    EXPECT_EQ(level.peakDbfs, kAudioLevelFloorDbfs);
    ASSERT_EQ(audio->selectInputDevice(extra, false), 0);
    ASSERT_TRUE(session.recorder.waitForEvent("close " + extra + " 0"));
    // Only after the close does the removed device drop out of lookups.
    EXPECT_EQ(audio->getDeviceById(extra), nullptr);
    ASSERT_EQ(audio->getMicLevel(level), 0);
    EXPECT_FALSE(level.micOpen);
    const auto mics = avtest::listIds(audio, kDeviceTypeMic);
    EXPECT_EQ(mics, std::vector<std::string>{"pulse:source:mic"});
    // There is one open in all: the refused select did not open the device a second time.
    EXPECT_EQ(session.recorder.count("open " + extra + " 0"), 1);
}
