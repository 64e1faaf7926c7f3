// A member of a room in a process of its own, so that the benchmark can measure the library's
// CPU time and memory apart from everything else: enters the room through the test support's
// PublishingMember, opens a video source and the microphone, says on its standard output when
// it is ready ("ready", or "publishing <stream name>" once the media server accepted the stream
// when publishing is on; "failed <reason>" otherwise) and stays until its standard input ends.
//
// Usage: bench_media_member camera|screen ROLE MICROPHONE_ID
// Environment: BENCH_MEDIA_USER_ID and BENCH_MEDIA_USER_SIG (the signature is a secret, hence
// not on the command line); avengine.ini in the working directory.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "PublishTestSupport.h"

namespace {

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool publishingWanted() {
    // The library reads the same file at the room entry; the member only needs to know what
    // to wait for.
    std::ifstream file("avengine.ini");
    std::string line;
    while (std::getline(file, line)) {
        if (line == "publish = on") {
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: bench_media_member camera|screen ROLE MICROPHONE_ID\n";
        return 2;
    }
    const std::string source = argv[1];
    const std::string videoId =
        source == "screen" ? avengine::kDeviceTypeLocalScreenVideo : "test-pattern:0";
    avtest::Library library;
    avtest::PublishingMember member(library, environmentValue("BENCH_MEDIA_USER_ID"),
                                    environmentValue("BENCH_MEDIA_USER_SIG"), argv[2]);
    if (!member.context) {
        std::cout << "failed no context" << std::endl;
        return 1;
    }
    if (member.selectVideo(videoId, true) != 0 || member.selectAudio(argv[3], true) != 0) {
        std::cout << "failed a device did not open" << std::endl;
        return 1;
    }
    if (!publishingWanted()) {
        std::cout << "ready" << std::endl;
    } else if (member.waitForStats(
                   [](const avengine::AVStreamStats& stats) { return stats.publishing; })) {
        std::cout << "publishing " << member.stats().streamName << std::endl;
    } else {
        std::cout << "failed " << member.stats().lastErrorText << std::endl;
        return 1;
    }
    // Stays in the room until the benchmark closes the pipe (or dies).
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    return 0;
}
