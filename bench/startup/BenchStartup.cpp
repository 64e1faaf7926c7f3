// Start-up of the client, from exec to its login screen's first frame, and its peak resident
// memory, against a bare Qt Quick Controls 1 window started the same way, alternately in one
// run. Both end themselves at their first frame (VANTREL_STARTUP_PROBE); the peak memory is the
// child's own, as wait4 reports it. Needs a display (scripts/bench-startup brings one).
//
//   bench_startup CLIENT BARE_WINDOW [ROUNDS]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PlatformProcess.h"

namespace {

struct Start {
    double ms = 0;
    double peakMiB = 0;
    bool ok = false;
};

/// Runs `program` in `folder` until it prints "first-frame" and ends.
Start timeStart(const std::string& program, const std::string& folder) {
    int output[2];
    if (pipe(output) != 0) {
        return {};
    }
    const auto begin = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        dup2(output[1], STDOUT_FILENO);
        close(output[0]);
        close(output[1]);
        if (chdir(folder.c_str()) != 0) {
            _exit(127);
        }
        setenv("VANTREL_STARTUP_PROBE", "1", 1);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(output[1]);
    Start start;
    std::string seen;
    char buffer[256];
    ssize_t got;
    // Read to the end: a closed pipe would kill the child with SIGPIPE at its next write.
    while ((got = read(output[0], buffer, sizeof buffer)) > 0) {
        seen.append(buffer, static_cast<size_t>(got));
        if (!start.ok && seen.find("first-frame") != std::string::npos) {
            start.ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin)
                    .count();
            start.ok = true;
        }
    }
    close(output[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    start.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
    start.ok = start.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return start;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "usage: bench_startup CLIENT BARE_WINDOW [ROUNDS] (with DISPLAY)\n");
        return 2;
    }
    const std::string client = std::filesystem::absolute(argv[1]).string();
    const std::string bare = std::filesystem::absolute(argv[2]).string();
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;

    // The client asks the platform for its version record before the first frame, as it does
    // at every start.
    vantrel::testsupport::PlatformProcess platform;
    if (!platform.running()) {
        std::fprintf(stderr, "the platform stand-in did not start: %s\n",
                     platform.startError().c_str());
        return 1;
    }
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vantrel-startup-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "config.ini") << "[default]\r\nurl=" << platform.baseUrl()
                                         << "\r\nwebhost=127.0.0.1:" << platform.port() << "\r\n";

    std::vector<double> clientMs, clientMiB, bareMs, bareMiB;
    // One start of each first, unmeasured: the file cache then holds both programs' libraries.
    timeStart(bare, folder.string());
    timeStart(client, folder.string());
    for (int round = 0; round < rounds; ++round) {
        const Start b = timeStart(bare, folder.string());
        const Start c = timeStart(client, folder.string());
        if (!b.ok || !c.ok) {
            std::fprintf(stderr, "a start did not reach its first frame (%s)\n",
                         b.ok ? "client" : "bare window");
            std::filesystem::remove_all(folder);
            return 1;
        }
        bareMs.push_back(b.ms);
        bareMiB.push_back(b.peakMiB);
        clientMs.push_back(c.ms);
        clientMiB.push_back(c.peakMiB);
    }
    std::filesystem::remove_all(folder);

    const double time = median(clientMs) / median(bareMs);
    const double memory = median(clientMiB) / median(bareMiB);
    std::printf("start-up, exec to the first frame, median of %d alternating starts:\n", rounds);
    std::printf("  bare Qt Quick Controls 1 window: %7.1f ms, peak %6.1f MiB\n", median(bareMs),
                median(bareMiB));
    std::printf("  client's login screen:           %7.1f ms, peak %6.1f MiB\n", median(clientMs),
                median(clientMiB));
    std::printf("  client / bare: time %.2fx (target <= 1.20x), memory %.2fx (target <= 1.25x)\n",
                time, memory);
    return 0;
}
