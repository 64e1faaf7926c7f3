/*
 * Provides a synthetic camera backend with a single device whose presence can be tied to a file.
 * open builds a TestPatternStream, whose PacedThread calls the painter once per tick at the
 * requested rate and passes each frame to the sink; the painter redraws everything into one reused
 * buffer of 3 bytes per pixel, which the time code stamps as BGR. watch turns the presence file
 * into a folder watch filtered on that file's name, so creating or deleting it reaches the
 * notifier.
 */
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

#include "Backend.h"
#include "FolderWatch.h"
#include "PacedThread.h"
#include "TimeCode.h"
#include "avengine/AVError.h"

namespace avengine::devices {
namespace {

constexpr char kDeviceId[] = "test-pattern:0";
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;

// 5x7 glyphs of "0123456789:.", one byte per row, bit 4 the leftmost column.
constexpr uint8_t kGlyphs[12][7] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
    {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C},
};

/// Draws the synthetic picture: eight colour bars scrolling sideways, a white square
/// bouncing across them, the wall-clock time with milliseconds and, across the top, the same
/// instant as a machine-readable time code (TimeCode.h).
class PatternPainter {
public:
    PatternPainter(int width, int height)
        : m_width(width), m_height(height), m_pixels(static_cast<size_t>(width) * height * 3) {}

    RawFrame paint(int frameNumber) {
        static constexpr uint8_t bars[8][3] = {{255, 255, 255}, {0, 255, 255}, {255, 255, 0},
                                               {0, 255, 0},     {255, 0, 255}, {0, 0, 255},
                                               {255, 0, 0},     {0, 0, 0}};
        // At least 1, so pictures narrower than 8 pixels do not divide by zero.
        const int barWidth = m_width / 8 > 0 ? m_width / 8 : 1;
        // The bars move 4 pixels per frame. At 640 wide, bars are 80 pixels; at frame 10 the shift
        // is 40, so x = 40 already shows bar 1.
        const int shift = frameNumber * 4;
        for (int x = 0; x < m_width; ++x) {
            const uint8_t* colour = bars[((x + shift) / barWidth) % 8];
            uint8_t* pixel = m_pixels.data() + static_cast<size_t>(x) * 3;
            pixel[0] = colour[0];
            pixel[1] = colour[1];
            pixel[2] = colour[2];
        }
        const size_t stride = static_cast<size_t>(m_width) * 3;
        // Only row 0 is computed; every other row is a copy of it.
        for (int y = 1; y < m_height; ++y) {
            std::copy_n(m_pixels.data(), stride, m_pixels.data() + y * stride);
        }
        // At 480 high the square is 80 pixels.
        const int box = m_height / 6 > 0 ? m_height / 6 : 1;
        const int travel = m_width - box > 0 ? m_width - box : 1;
        // A ping-pong over 2 * travel steps of 8 pixels. At 640 x 480, travel is 560; frame 75
        // gives step 600, past travel, so left = 1120 - 600 = 520, moving back.
        const int step = (frameNumber * 8) % (2 * travel);
        // The top centres the square vertically.
        fill(step < travel ? step : 2 * travel - step, (m_height - box) / 2, box, box, 255);
        // Order matters: the clock goes over the square, and the time code is stamped last so its
        // band at the top is never painted over.
        drawTime();
        timecode::stamp(m_pixels.data(), m_width, m_height, m_width * 3,
                        timecode::nowMilliseconds());
        // The frame points into m_pixels and stays valid only until the next paint.
        return RawFrame{m_width, m_height, m_pixels.data(), static_cast<uint32_t>(m_pixels.size())};
    }

private:
    // Clips to the picture on every side, so callers may pass rectangles that stick out.
    void fill(int left, int top, int width, int height, uint8_t value) {
        for (int y = top; y < top + height && y < m_height; ++y) {
            for (int x = left; x < left + width && x < m_width; ++x) {
                if (x >= 0 && y >= 0) {
                    uint8_t* pixel = m_pixels.data() + (static_cast<size_t>(y) * m_width + x) * 3;
                    pixel[0] = pixel[1] = pixel[2] = value;
                }
            }
        }
    }

    void drawTime() {
        const auto now = std::chrono::system_clock::now();
        const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
        const int millis = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
            1000);
        std::tm local{};
        localtime_r(&seconds, &local);
        char text[16];
        std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min,
                      local.tm_sec, millis);
        // Text is scaled 4 times from 240 pixels of height up, else drawn at 1:1.
        const int scale = m_height >= 240 ? 4 : 1;
        const int left = 8 * scale;
        const int top = m_height - 12 * scale;
        // A black box under the text: 12 characters of 6 columns each make 72 columns, with 2
        // scaled pixels of margin.
        fill(left - 2 * scale, top - 2 * scale, 72 * scale, 11 * scale, 0);
        int x = left;
        for (const char* c = text; *c; ++c, x += 6 * scale) {
            // ':' and '.' use glyphs 10 and 11; each digit is its own index.
            const int glyph = *c == ':' ? 10 : *c == '.' ? 11 : *c - '0';
            for (int row = 0; row < 7; ++row) {
                for (int column = 0; column < 5; ++column) {
                    if (kGlyphs[glyph][row] & (0x10 >> column)) {
                        fill(x + column * scale, top + row * scale, scale, scale, 255);
                    }
                }
            }
        }
    }

    const int m_width;
    const int m_height;
    std::vector<uint8_t> m_pixels;
};

class TestPatternStream final : public Stream {
public:
    TestPatternStream(int width, int height, int fps, FrameSink sink)
        : m_painter(width, height),
          m_sink(std::move(sink)),
          m_thread("avengine-test-pattern", fps, [this] {
              // The counter drives both the bar scroll and the square's position, so motion
              // depends on frames painted, not on time.
              RawFrame frame = m_painter.paint(m_frameNumber++);
              m_sink(frame);
              return true;
          }) {}

private:
    PatternPainter m_painter;
    FrameSink m_sink;
    int m_frameNumber = 0;
    // Last, so the thread starts after and stops before everything it uses.
    PacedThread m_thread;
};

/// A camera for machines without one and for tests. It always exists, unless the options
/// name a presence file: then it is plugged in while that file exists, and creating or
/// removing the file is a plug event (tests unplug a camera that way).
class TestPatternBackend final : public Backend {
public:
    explicit TestPatternBackend(const BackendOptions& options)
        : m_presenceFile(options.testPatternPresenceFile), m_busy(options.testPatternBusy) {}

    const char* name() const override { return "test-pattern"; }
    bool providesAudio() const override { return false; }

    std::vector<DeviceEntry> enumerate() override {
        if (!present()) {
            return {};
        }
        return {DeviceEntry{kDeviceId, "Test pattern camera", DeviceKind::Camera}};
    }

    int open(const DeviceEntry& device, const CaptureSettings& settings, FrameSink sink,
             std::unique_ptr<Stream>& stream) override {
        // Any other id, or a missing presence file, reads as no such device.
        if (device.id != kDeviceId || !present()) {
            return kErrDeviceNotFound;
        }
        // With the busy option set, every open of the present device fails with kErrDeviceBusy.
        if (m_busy) {
            return kErrDeviceBusy;
        }
        // Zero or negative sizes fall back to 640 x 480.
        const int width = settings.width > 0 ? settings.width : kDefaultWidth;
        const int height = settings.height > 0 ? settings.height : kDefaultHeight;
        stream = std::make_unique<TestPatternStream>(width, height, settings.fps, std::move(sink));
        return kOk;
    }

    std::unique_ptr<Watch> watch(ChangeNotifier notify) override {
        // Without a presence file the device never changes, so there is nothing to watch.
        if (m_presenceFile.empty()) {
            return nullptr;
        }
        // Splits the path: "/tmp/cam" gives "/tmp" and "cam", "/cam" gives "/" and "cam", a bare
        // "cam" gives "." and "cam".
        const size_t slash = m_presenceFile.rfind('/');
        const std::string folder = slash == std::string::npos ? "."
                                   : slash == 0               ? "/"
                                                              : m_presenceFile.substr(0, slash);
        const std::string file =
            slash == std::string::npos ? m_presenceFile : m_presenceFile.substr(slash + 1);
        return watchFolder(
            folder, [file](const std::string& name) { return name == file; }, std::move(notify));
    }

private:
    bool present() const {
        struct stat status {};
        // An empty name means always present; otherwise the device exists exactly when stat finds
        // the file.
        return m_presenceFile.empty() || stat(m_presenceFile.c_str(), &status) == 0;
    }

    const std::string m_presenceFile;
    const bool m_busy;
};

}  // namespace

std::unique_ptr<Backend> createTestPatternBackend(const BackendOptions& options) {
    return std::make_unique<TestPatternBackend>(options);
}

}  // namespace avengine::devices
