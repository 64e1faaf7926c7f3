// Accepting a video frame into a video item (rotation and blue-green-red to red-green-blue in one
// pass) against a plain memcpy of the same bytes, measured side by side in one run. The ratios
// are printed at the end.
#include <benchmark/benchmark.h>

#include <avengine/VideoFrame.h>
#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "video/PaintedItem.h"

namespace {

std::vector<std::uint8_t> picture(int width, int height) {
    std::vector<std::uint8_t> bytes(3 * static_cast<std::size_t>(width) * height);
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        bytes[index] = static_cast<std::uint8_t>(index * 13);
    }
    return bytes;
}

void memcpyFrame(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const std::vector<std::uint8_t> source = picture(width, height);
    std::vector<std::uint8_t> target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}

void acceptFrame(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    std::vector<std::uint8_t> source = picture(width, height);
    avengine::VideoFrame frame;
    frame.width = width;
    frame.height = height;
    frame.rotate = static_cast<int>(state.range(2));
    frame.srcType = avengine::kVideoSrcTypeCamera;
    frame.dataSize = static_cast<std::uint32_t>(source.size());
    frame.data = source.data();
    PaintedItem item;
    item.setVideoSrcType(avengine::kVideoSrcTypeCamera);
    std::size_t accepted = 0;
    for (auto _ : state) {
        item.acceptFrame(frame);
        // Each frame posts a repaint; deliver them now and then so they do not pile up.
        if ((++accepted & 63) == 0) {
            state.PauseTiming();
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}

void sizes(benchmark::internal::Benchmark* benchmark, bool withRotations) {
    for (const auto& [width, height] : {std::pair{640, 480}, {1280, 720}, {1920, 1080}}) {
        if (withRotations) {
            benchmark->Args({width, height, 0})->Args({width, height, 1});
        } else {
            benchmark->Args({width, height});
        }
    }
}

BENCHMARK(memcpyFrame)->Apply([](benchmark::internal::Benchmark* b) { sizes(b, false); });
BENCHMARK(acceptFrame)->Apply([](benchmark::internal::Benchmark* b) { sizes(b, true); });

// Keeps the console output and remembers each run's time for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // A single run's time, or the median when runs are repeated.
        for (const Run& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            if (run.run_type == Run::RT_Iteration) {
                m_times[run.run_name.str()] = run.GetAdjustedRealTime();
            } else if (run.aggregate_name == "median") {
                m_times[run.run_name.str()] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios() const {
        std::printf("\nacceptFrame / memcpy of the same bytes:\n");
        for (const char* size : {"640/480", "1280/720", "1920/1080"}) {
            const auto base = m_times.find(std::string("memcpyFrame/") + size);
            if (base == m_times.end() || base->second <= 0) {
                continue;
            }
            for (const char* rotation : {"0", "1"}) {
                const auto accept =
                    m_times.find(std::string("acceptFrame/") + size + "/" + rotation);
                if (accept != m_times.end()) {
                    std::printf("  %-10s rotation %s: %.2fx\n", size, rotation,
                                accept->second / base->second);
                }
            }
        }
    }

private:
    std::map<std::string, double> m_times;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
