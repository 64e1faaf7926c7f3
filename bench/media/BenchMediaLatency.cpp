// Glass-to-glass latency on loopback: the library publishes the test-pattern camera (each
// picture carries the wall-clock time it was painted), a reader in this process plays the
// member's RTMP stream and then, after a push start, the channel's HLS playlist, and compares
// every picture's time code with the clock. Prints a plain-text report; it states the targets
// but asserts nothing.
//
// Runs on a private PulseAudio with a null source (scripts/bench-media).
extern "C" {
#include <libavutil/log.h>
}

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>

#include "LatencyReader.h"
#include "LiveStack.h"
#include "MemberProcess.h"
#include "PlatformHttp.h"

using namespace mediabench;

namespace {

constexpr int kReadSeconds = 15;
constexpr int kRtmpTargetMs = 1500;
constexpr int kHlsTargetMs = 5000;

/// Starts a channel of the member's stream and answers its HLS URL (empty on refusal) and id.
std::string startHlsChannel(const LiveStack& stack, const Login& login, std::string& channelId) {
    Json::Value body(Json::objectValue);
    body["identifier"] = login.userId;
    body["room"]["roomId"] = 0;
    body["room"]["relationId"] = kMemberRelationId;
    body["param"]["channelName"] = "bench-latency";
    body["param"]["encode"] = 1;
    body["param"]["videoSource"] = 1;
    const Json::Value reply = stack.callMedia("streamer/start", body, login);
    if (reply["code"].asInt() != 0) {
        throw std::runtime_error("push start refused: code " +
                                 std::to_string(reply["code"].asInt()));
    }
    channelId = reply["channelId"].asString();
    for (const Json::Value& url : reply["urls"]) {
        if (url["encodeType"].asInt() == 1) {
            return url["url"].asString();
        }
    }
    throw std::runtime_error("push start gave no HLS URL");
}

void stopChannel(const LiveStack& stack, const Login& login, const std::string& channelId) {
    Json::Value body(Json::objectValue);
    body["identifier"] = login.userId;
    body["room"]["roomId"] = 0;
    body["room"]["relationId"] = kMemberRelationId;
    body["param"]["channelIds"].append(channelId);
    stack.callMedia("streamer/stop", body, login);
}

/// Waits for the playlist to be served (it appears with the first whole fragment).
bool waitForPlaylist(const std::string& url, int seconds) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < limit) {
        if (vantrel::testsupport::httpGet(url, 2000).status == 200) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

void report(const char* path, const LatencySamples& samples, int targetMs) {
    if (samples.milliseconds.empty()) {
        std::printf("  %-6s no time code read (%d pictures decoded) %s\n", path,
                    samples.picturesDecoded, samples.error.c_str());
        return;
    }
    const int median = percentile(samples.milliseconds, 0.5);
    const int p95 = percentile(samples.milliseconds, 0.95);
    std::printf("  %-6s %8d ms %8d ms %8zu/%-5d  target <= %d ms: %s\n", path, median, p95,
                samples.milliseconds.size(), samples.picturesDecoded, targetMs,
                p95 <= targetMs ? "meets the target" : "OVER THE TARGET");
    std::fflush(stdout);
}

}  // namespace

int main() {
    if (!std::getenv("PULSE_SERVER")) {
        std::cerr << "bench_media_latency: run it through scripts/bench-media (it needs a "
                     "private PulseAudio)\n";
        return 2;
    }
    // Quiet, as the library is: FFmpeg's messages name URLs.
    av_log_set_level(AV_LOG_QUIET);
    try {
        const LiveStack stack;
        stack.writeLibraryConfig(true);
        const Login login = stack.login();
        const MemberProcess member(stack, login, "camera", "HD169");

        std::printf(
            "Glass-to-glass latency on loopback: test-pattern camera HD169 (1280x720, "
            "25 fps) published by avengine, %d s of pictures read back, latency = clock "
            "at decoding - time code painted\n\n",
            kReadSeconds);
        std::printf("  %-6s %11s %11s %14s\n", "path", "median", "p95", "read/decoded");
        report("RTMP", readLatencies(stack.playUrl(member.streamName()), kReadSeconds),
               kRtmpTargetMs);

        std::string channelId;
        const std::string hlsUrl = startHlsChannel(stack, login, channelId);
        if (!waitForPlaylist(hlsUrl, 15)) {
            stopChannel(stack, login, channelId);
            throw std::runtime_error("the channel's playlist never appeared");
        }
        report("HLS", readLatencies(hlsUrl, kReadSeconds), kHlsTargetMs);
        stopChannel(stack, login, channelId);
        std::printf(
            "  (RTMP: the member's stream from the live application. HLS: the channel of a "
            "push start, 1-second fragments, opened with libavformat as soon as its playlist "
            "is served. Neither reader keeps a playout buffer of its own.)\n");
    } catch (const std::exception& error) {
        std::fflush(stdout);
        std::cerr << "bench_media_latency: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
