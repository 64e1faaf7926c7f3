// Accepting a video frame into a video item (turned upright in one pass) against a plain memcpy
// of the same bytes, measured side by side in one run, with the plain (non-vector) quarter turn
// beside the one the processor gets, and the cost of painting what each rotation stores. The
// ratios and the processor are printed at the end.
#include <benchmark/benchmark.h>

#include <avengine/VideoFrame.h>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "video/FrameConverter.h"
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

/// A camera frame of `rotate` over the bytes of `source`, which must outlive it.
avengine::VideoFrame cameraFrame(std::vector<std::uint8_t>& source, int width, int height,
                                 int rotate) {
    avengine::VideoFrame frame;
    frame.width = width;
    frame.height = height;
    frame.rotate = rotate;
    frame.srcType = avengine::kVideoSrcTypeCamera;
    frame.dataSize = static_cast<std::uint32_t>(source.size());
    frame.data = source.data();
    return frame;
}

void acceptFrame(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    std::vector<std::uint8_t> source = picture(width, height);
    const avengine::VideoFrame frame =
        cameraFrame(source, width, height, static_cast<int>(state.range(2)));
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

/// The quarter turn with the plain code, whatever the processor offers.
void plainQuarterTurn(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const std::vector<std::uint8_t> source = picture(width, height);
    std::vector<std::uint8_t> target;
    for (auto _ : state) {
        convertBgrFrame(source.data(), width, height, 1, target, ConversionCode::Plain);
        benchmark::DoNotOptimize(target.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}

/// Painting the stored picture of a rotation into a 1280 x 720 window's worth of pixels.
void paintFrame(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    std::vector<std::uint8_t> source = picture(width, height);
    const avengine::VideoFrame frame =
        cameraFrame(source, width, height, static_cast<int>(state.range(2)));
    PaintedItem item;
    item.setVideoSrcType(avengine::kVideoSrcTypeCamera);
    item.setSize(QSizeF(1280, 720));
    item.acceptFrame(frame);
    QImage canvas(1280, 720, QImage::Format_RGB32);
    QPainter painter(&canvas);
    for (auto _ : state) {
        item.paint(&painter);
    }
}

/// The same painting of a picture stored as RGB888, the layout every rotation used to get.
void paintRgb888(benchmark::State& state) {
    const QImage image(1920, 1080, QImage::Format_RGB888);
    QImage canvas(1280, 720, QImage::Format_RGB32);
    QPainter painter(&canvas);
    for (auto _ : state) {
        painter.drawPixmap(0, 0, 1280, 720, QPixmap::fromImage(image));
    }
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
BENCHMARK(plainQuarterTurn)->Args({1920, 1080});
BENCHMARK(paintFrame)->Args({1920, 1080, 0})->Args({1920, 1080, 1});
BENCHMARK(paintRgb888);

std::string processorName() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("model name", 0) == 0 && line.find(':') != std::string::npos) {
            return line.substr(line.find(':') + 2);
        }
    }
    return "unknown";
}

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
        std::printf("\nprocessor: %s (SSSE3 %s)\n", processorName().c_str(),
                    ssse3Available() ? "used" : "absent: plain code");
        std::printf(
            "acceptFrame / memcpy of the same bytes (targets: rotation 0 <= 1.2x, "
            "rotation 1 <= 3.5x):\n");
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
        const auto base = m_times.find("memcpyFrame/1920/1080");
        const auto plain = m_times.find("plainQuarterTurn/1920/1080");
        if (base != m_times.end() && plain != m_times.end() && base->second > 0) {
            std::printf("  1920/1080  rotation 1, plain code: %.2fx\n",
                        plain->second / base->second);
        }
        const auto rgb888 = m_times.find("paintRgb888");
        if (rgb888 != m_times.end()) {
            std::printf("painting a 1920x1080 RGB888 picture into 1280x720: %.2f ms\n",
                        rgb888->second / 1e6);
        }
        for (const char* rotation : {"0", "1"}) {
            const auto paint = m_times.find(std::string("paintFrame/1920/1080/") + rotation);
            if (paint != m_times.end()) {
                std::printf("painting a 1920x1080 frame of rotation %s into 1280x720: %.2f ms\n",
                            rotation, paint->second / 1e6);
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
