// What publishing costs: the CPU time of the library publishing the test-pattern camera and
// the screen, against the ffmpeg command capturing, encoding and publishing the same to the
// same media server; and the peak memory of a member with publishing off and on. Prints a
// plain-text report; it states the targets but asserts nothing.
//
// Runs on a private Xvfb (1920x1080) and PulseAudio with a null source (scripts/bench-media).
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "LiveStack.h"
#include "MemberProcess.h"
#include "MovingScreen.h"
#include "ProcessFigures.h"

using namespace mediabench;

namespace {

constexpr int kCpuWindowSeconds = 15;
constexpr int kMemoryWindowSeconds = 10;
constexpr double kCpuRatioTarget = 1.2;
constexpr double kMemoryGrowthTargetMiB = 64;

/// One way of publishing, done by both contenders with the same settings.
struct PublishCase {
    std::string title;
    std::string memberVideo;  ///< bench_media_member's source
    std::string role;
    std::vector<std::string> ffmpegVideoInput;
    int bitrateKbits;
    int framesPerKeyFrame;
};

std::vector<PublishCase> publishCases(const std::string& display) {
    // The camera follows the HD169 row of the library's role table. The screen keeps its size
    // and 10 frames/s and gets 0.08 bit per pixel per frame (1920 x 1080 x 10 x 0.08 = 1659
    // kbit/s, above any role's own), so the default role is as good as any.
    return {
        {"camera HD169 1280x720 25 fps 1500 kbit/s + mic",
         "camera",
         "HD169",
         {"-re", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25"},
         1500,
         25},
        {"screen 1920x1080 10 fps 1659 kbit/s + mic",
         "screen",
         "SD",
         {"-f", "x11grab", "-draw_mouse", "0", "-framerate", "10", "-video_size", "1920x1080", "-i",
          display},
         1659,
         10},
    };
}

/// The ffmpeg command for a case: the library's encoder settings (libx264 veryfast,
/// zerolatency, main profile, one thread, constant bitrate with a one-second buffer, no
/// B-frames; AAC 48 kHz mono 64 kbit/s) and FLV over RTMP.
std::vector<std::string> ffmpegCommand(const PublishCase& publishCase,
                                       const std::string& publishUrl) {
    const std::string bitrate = std::to_string(publishCase.bitrateKbits) + "k";
    std::vector<std::string> command{"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "quiet"};
    command.insert(command.end(), publishCase.ffmpegVideoInput.begin(),
                   publishCase.ffmpegVideoInput.end());
    const std::vector<std::string> rest{
        "-f", "pulse", "-sample_rate", "48000", "-channels", "1", "-i", kPulseSource, "-map", "0:v",
        "-map", "1:a", "-c:v", "libx264", "-preset", "veryfast", "-tune", "zerolatency",
        "-profile:v", "main", "-threads:v", "1", "-pix_fmt", "yuv420p", "-b:v", bitrate, "-maxrate",
        bitrate, "-bufsize", bitrate, "-g", std::to_string(publishCase.framesPerKeyFrame), "-bf",
        "0", "-c:a", "aac", "-b:a", "64k", "-ar", "48000", "-ac", "1",
        // A limit in case the benchmark is stopped in a way that leaves it running.
        "-t", "120", "-f", "flv", publishUrl};
    command.insert(command.end(), rest.begin(), rest.end());
    return command;
}

/// CPU seconds `pid` uses during the window that starts now.
double cpuOverWindow(pid_t pid) {
    const double before = cpuSeconds(pid);
    std::this_thread::sleep_for(std::chrono::seconds(kCpuWindowSeconds));
    const double after = cpuSeconds(pid);
    if (before < 0 || after < 0) {
        throw std::runtime_error("the measured process ended during the window");
    }
    return after - before;
}

double libraryCpu(const LiveStack& stack, const PublishCase& publishCase) {
    const MemberProcess member(stack, stack.login(), publishCase.memberVideo, publishCase.role);
    return cpuOverWindow(member.pid());
}

double ffmpegCpu(const LiveStack& stack, const PublishCase& publishCase) {
    const PublishTarget target = stack.publishTarget(stack.login(), kMemberRelationId);
    ChildProcess ffmpeg(ffmpegCommand(publishCase, target.url));
    if (!stack.waitForPublisher(target.streamName, 30)) {
        throw std::runtime_error("the media server never accepted the ffmpeg command's stream");
    }
    const double used = cpuOverWindow(ffmpeg.pid());
    // SIGINT lets ffmpeg end the stream properly, as a publisher closing would.
    ffmpeg.signalAndWait(SIGINT, 5000);
    return used;
}

double peakMemoryWhileInRoom(const LiveStack& stack, bool publish) {
    stack.writeLibraryConfig(publish);
    const MemberProcess member(stack, stack.login(), "camera", "HD169");
    std::this_thread::sleep_for(std::chrono::seconds(kMemoryWindowSeconds));
    return peakResidentMiB(member.pid());
}

const char* verdict(bool met) {
    return met ? "meets the target" : "OVER THE TARGET";
}

}  // namespace

int main() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !std::getenv("PULSE_SERVER")) {
        std::cerr << "bench_media_publish: run it through scripts/bench-media (it needs a "
                     "private Xvfb and PulseAudio)\n";
        return 2;
    }
    try {
        const LiveStack stack;
        stack.writeLibraryConfig(true);
        // The screen changes all the time, for both contenders alike.
        const MovingScreen movingScreen(display);

        std::printf(
            "CPU time while publishing (%d s after the media server accepted the "
            "stream; user + system of the publishing process)\n\n",
            kCpuWindowSeconds);
        std::printf("  %-48s %10s %10s %9s\n", "what", "avengine", "ffmpeg", "ratio");
        for (const PublishCase& publishCase : publishCases(display)) {
            const double library = libraryCpu(stack, publishCase);
            const double command = ffmpegCpu(stack, publishCase);
            const double ratio = library / command;
            std::printf("  %-48s %8.2f s %8.2f s %8.2fx  target <= %.1fx: %s\n",
                        publishCase.title.c_str(), library, command, ratio, kCpuRatioTarget,
                        verdict(ratio <= kCpuRatioTarget));
            std::fflush(stdout);
        }
        std::printf(
            "  (ffmpeg: libx264 veryfast zerolatency main, 1 thread, constant bitrate, "
            "no B-frames, a key frame every second; AAC 48 kHz mono 64 kbit/s; FLV over "
            "RTMP to the same media server. The screen scrolls all over at 10 fps.)\n");

        std::printf(
            "\nPeak resident memory (VmHWM) of a member in a room with the test-pattern "
            "camera (HD169) and the microphone open, %d s after it is ready\n\n",
            kMemoryWindowSeconds);
        const double off = peakMemoryWhileInRoom(stack, false);
        const double on = peakMemoryWhileInRoom(stack, true);
        std::printf("  publish = off  %8.1f MiB\n", off);
        std::printf("  publish = on   %8.1f MiB\n", on);
        std::printf("  difference     %+8.1f MiB  target <= +%.0f MiB: %s\n", on - off,
                    kMemoryGrowthTargetMiB, verdict(on - off <= kMemoryGrowthTargetMiB));
        std::printf(
            "  (with publishing off the camera runs at its default size, 640x480 at 15 fps; with "
            "it "
            "on at the role's, and the encoder, the queue and the sender exist)\n");
    } catch (const std::exception& error) {
        std::fflush(stdout);
        std::cerr << "bench_media_publish: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
