// The report of the busy-room benchmark (scripts/bench-busy-room runs the client live in a room
// of 50 viewer messages a second and records what this reads): the live screen's frame
// intervals and the GUI thread's event-loop latency over the first minutes of the broadcast,
// and how the client's resident memory moves after its first minute.
//
//   bench_busy_room PROBE_SAMPLES MEMORY_SAMPLES LIVE_EPOCH_MS SMOOTH_SECONDS
//
// PROBE_SAMPLES is the file of the client's smoothness probe (a line "at EPOCH_MS", then the
// "frame MS" and "loop MS" lines recorded in the second before it); MEMORY_SAMPLES has lines
// "EPOCH_MS KIB".
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Spread {
    double p50 = 0;
    double p99 = 0;
    double max = 0;
    size_t count = 0;
    size_t over50 = 0;
};

Spread spreadOf(std::vector<double> values) {
    Spread spread;
    if (values.empty()) {
        return spread;
    }
    std::sort(values.begin(), values.end());
    const auto at = [&](double share) {
        return values[std::min(values.size() - 1, static_cast<size_t>(share * values.size()))];
    };
    spread.p50 = at(0.50);
    spread.p99 = at(0.99);
    spread.max = values.back();
    spread.count = values.size();
    spread.over50 =
        static_cast<size_t>(values.end() - std::upper_bound(values.begin(), values.end(), 50.0));
    return spread;
}

const char* verdict(bool met) {
    return met ? "met" : "MISSED";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr,
                     "usage: bench_busy_room PROBE_SAMPLES MEMORY_SAMPLES LIVE_EPOCH_MS "
                     "SMOOTH_SECONDS\n");
        return 2;
    }
    const long long liveMs = std::atoll(argv[3]);
    const long long smoothEndMs = liveMs + std::atoll(argv[4]) * 1000;

    // Samples are written after the second they belong to: a block counts when its "at" lies
    // inside the window, one second past the start excluded (it may hold the start's own frames).
    std::vector<double> frames;
    std::vector<double> loops;
    std::ifstream probe(argv[1]);
    std::string line;
    long long blockAt = 0;
    std::vector<double> blockFrames;
    std::vector<double> blockLoops;
    const auto closeBlock = [&] {
        if (blockAt > liveMs + 1000 && blockAt <= smoothEndMs) {
            frames.insert(frames.end(), blockFrames.begin(), blockFrames.end());
            loops.insert(loops.end(), blockLoops.begin(), blockLoops.end());
        }
        blockFrames.clear();
        blockLoops.clear();
    };
    while (std::getline(probe, line)) {
        std::istringstream fields(line);
        std::string kind;
        double value = 0;
        fields >> kind >> value;
        if (kind == "at") {
            closeBlock();
            blockAt = static_cast<long long>(value);
        } else if (kind == "frame") {
            blockFrames.push_back(value);
        } else if (kind == "loop") {
            blockLoops.push_back(value);
        }
    }
    closeBlock();

    std::vector<std::pair<long long, double>> memory;  // epoch ms, MiB
    std::ifstream memoryFile(argv[2]);
    long long at = 0;
    double kib = 0;
    while (memoryFile >> at >> kib) {
        if (at >= liveMs) {
            memory.emplace_back(at, kib / 1024.0);
        }
    }

    const Spread frame = spreadOf(frames);
    const Spread loop = spreadOf(loops);
    std::printf("Live screen over the first %s s of the broadcast\n", argv[4]);
    std::printf("  %-34s %8s %8s %8s %8s %8s\n", "", "samples", "p50 ms", "p99 ms", "max ms",
                ">50 ms");
    std::printf("  %-34s %8zu %8.1f %8.1f %8.1f %8zu  target p99 <= 20, none > 50: %s\n",
                "frame interval", frame.count, frame.p50, frame.p99, frame.max, frame.over50,
                verdict(frame.count > 0 && frame.p99 <= 20 && frame.over50 == 0));
    std::printf("  %-34s %8zu %8.1f %8.1f %8.1f %8zu  target p99 <= 10: %s\n",
                "event-loop latency (0 ms timer)", loop.count, loop.p50, loop.p99, loop.max,
                loop.over50, verdict(loop.count > 0 && loop.p99 <= 10));

    // Growth after the first minute of the broadcast: the first minute fills the chat, loads
    // the images and warms the caches.
    const auto settled = std::find_if(memory.begin(), memory.end(), [&](const auto& sample) {
        return sample.first >= liveMs + 60000;
    });
    if (settled == memory.end()) {
        std::printf("Resident memory: the broadcast ran less than a minute, no growth figure\n");
        return 0;
    }
    double peak = 0;
    for (auto it = settled; it != memory.end(); ++it) {
        peak = std::max(peak, it->second);
    }
    const double growth = memory.back().second - settled->second;
    std::printf("Resident memory after the first minute, over %.1f min\n",
                static_cast<double>(memory.back().first - settled->first) / 60000.0);
    std::printf(
        "  at 1 min %.1f MiB, at the end %.1f MiB, peak %.1f MiB, growth %+.1f MiB"
        "  target <= 10 MiB: %s\n",
        settled->second, memory.back().second, peak, growth, verdict(growth <= 10));
    return 0;
}
