// The desktop backend under Wine on its own Xvfb: a window of four known colours is captured
// through GDI (compiled in), through the library's screen device (monitor, region and window
// targets, loaded from avengine.dll) and, where the system grants it, desktop duplication.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "AvEngineTestSupport.h"
#include "BgrCanvas.h"
#include "DesktopDuplication.h"
#include "GdiScreenReader.h"
#include "KnownColourWindow.h"
#include "PreviewFrames.h"
#include "WinMonitorList.h"

using namespace avengine;

namespace avtest {
namespace {

// The known window's place and size on the desktop, in pixels; a window point x,y sits at desktop
// kWindowLeft + x, kWindowTop + y.
constexpr int kWindowLeft = 200;
constexpr int kWindowTop = 150;
constexpr int kWindowWidth = 400;
constexpr int kWindowHeight = 300;
/// Per channel: the window is painted with solid brushes, so only a colour depth below 24 bits
/// could change a value.
constexpr int kTolerance = 8;

/// Points of the window (window coordinates) inside each quarter, near its edges and in its
/// middle, so that a picture off by a few pixels fails at the borders.
std::vector<std::pair<int, int>> samplePoints() {
    // Each quarter is half the window each way: 200 by 150 pixels for the 400 by 300 window.
    const int quarterWidth = kWindowWidth / 2;
    const int quarterHeight = kWindowHeight / 2;
    std::vector<std::pair<int, int>> points;
    // Quarter 0 is top left, 1 top right, 2 bottom left and 3 bottom right, the order of
    // KnownColourWindow::kColours; odd quarters start at the right half, quarters 2 and 3 in the
    // bottom half.
    for (const int quarter : {0, 1, 2, 3}) {
        const int left = quarter % 2 ? quarterWidth : 0;
        const int top = quarter / 2 ? quarterHeight : 0;
        // Offsets 4, half and size minus 5 stay inside the quarter. For the top-left quarter x
        // takes 4, 100 and 195 and y takes 4, 75 and 145: nine points a quarter, 36 in all.
        for (const int dx : {4, quarterWidth / 2, quarterWidth - 5}) {
            for (const int dy : {4, quarterHeight / 2, quarterHeight - 5}) {
                points.emplace_back(left + dx, top + dy);
            }
        }
    }
    return points;
}

// A picture counts only when it has bytes and exactly three per pixel with no row padding: 400 by
// 300 needs 360000 bytes.
bool validPicture(const Shot& shot) {
    return !shot.bgr.empty() &&
           shot.bgr.size() == static_cast<size_t>(shot.width) * shot.height * 3;
}

/// Whether the picture shows the window's colour at its point (x, y); says what it found.
::testing::AssertionResult showsColourAt(const Shot& shot, int x, int y) {
    // The window point's desktop position minus the picture's desktop origin. For the region
    // picture at 150,100, window point 4,4 is pixel 54,54.
    const int px = kWindowLeft + x - shot.left;
    const int py = kWindowTop + y - shot.top;
    // A point outside the picture is a failure rather than a read past the buffer.
    if (px < 0 || py < 0 || px >= shot.width || py >= shot.height) {
        return ::testing::AssertionFailure()
               << "the picture at " << shot.left << "," << shot.top << " of " << shot.width << "x"
               << shot.height << " misses the window's point " << x << "," << y;
    }
    // Rows are width * 3 bytes with no padding, as validPicture checked before any caller gets
    // here.
    const uint8_t* pixel =
        shot.bgr.data() + (static_cast<size_t>(py) * shot.width + static_cast<size_t>(px)) * 3;
    const uint32_t expected = KnownColourWindow::colourAt(x, y, kWindowWidth, kWindowHeight);
    // The expected colour is 0xRRGGBB, so its low byte is blue; the array is built in B, G, R
    // order to compare byte for byte with the pixel.
    const int want[3] = {static_cast<int>(expected & 0xff),
                         static_cast<int>((expected >> 8) & 0xff),
                         static_cast<int>(expected >> 16)};
    // The text is written for both outcomes, so a success also says what was seen.
    char text[160];
    std::snprintf(text, sizeof text, "window point %d,%d is B,G,R %d,%d,%d, its colour %d,%d,%d", x,
                  y, pixel[0], pixel[1], pixel[2], want[0], want[1], want[2]);
    for (int c = 0; c < 3; ++c) {
        // Each channel may be off by at most kTolerance; the first channel outside that fails the
        // point.
        if (std::abs(pixel[c] - want[c]) > kTolerance) {
            return ::testing::AssertionFailure() << text;
        }
    }
    // Carries the same text, which showsNoneOfTheKnownColours reports when a point matches that
    // should not.
    return ::testing::AssertionSuccess() << text;
}

/// The picture shows the window's four colours at every sample point.
::testing::AssertionResult showsKnownColours(const Shot& shot) {
    if (!validPicture(shot)) {
        return ::testing::AssertionFailure() << "no BGR24 picture (" << shot.width << "x"
                                             << shot.height << ", " << shot.bgr.size() << " bytes)";
    }
    // Stops at the first sample point that fails and returns that point's description.
    for (const auto& [x, y] : samplePoints()) {
        ::testing::AssertionResult shown = showsColourAt(shot, x, y);
        if (!shown) {
            return shown;
        }
    }
    return ::testing::AssertionSuccess();
}

/// The picture shows the window's colour at none of the sample points.
::testing::AssertionResult showsNoneOfTheKnownColours(const Shot& shot) {
    if (!validPicture(shot)) {
        return ::testing::AssertionFailure() << "no BGR24 picture";
    }
    for (const auto& [x, y] : samplePoints()) {
        ::testing::AssertionResult shown = showsColourAt(shot, x, y);
        // A single point showing its quarter's colour fails the whole check, with that point's
        // message.
        if (shown) {
            return ::testing::AssertionFailure() << shown.message();
        }
    }
    return ::testing::AssertionSuccess();
}

/// The known window on the desktop and the library's screen device in a room. Its members are
/// public: the capture paths of the table use them.
class DesktopCaptureTest : public ::testing::Test {
public:
    // Every step asserts, so a test body never runs without the window, the room and the screen
    // device.
    void SetUp() override {
        ASSERT_TRUE(window.shown()) << "the known-colour window could not be made";
        ASSERT_NE(session.context, nullptr);
        video = session.context->getVideoDeviceMgr();
        ASSERT_NE(video, nullptr);
        video->setDeviceOperationCallback(recordOperation, &session.recorder);
        // The screen device is looked up by the local screen type used as its id.
        screen =
            static_cast<AVScreenVideoDevice*>(video->getDeviceById(kDeviceTypeLocalScreenVideo));
        ASSERT_NE(screen, nullptr) << "the library lists no desktop";
        // Every frame the screen device delivers goes to frames, whichever capture path opens it.
        screen->setPreviewCallback(PreviewFrames::onFrame, &frames);
    }

    // Runs only when SetUp got as far as finding the screen device; closes it, then clears the
    // preview callback.
    void TearDown() override {
        if (screen) {
            video->selectInputDevice(kDeviceTypeLocalScreenVideo, false);
            screen->setPreviewCallback(nullptr, nullptr);
        }
    }

    // Opening counts only when the selection returns 0 and the operation callback reports the
    // screen device opened with code 0.
    bool open() {
        return video->selectInputDevice(kDeviceTypeLocalScreenVideo, true) == 0 &&
               session.recorder.waitForEvent("open \\video\\local_screen_video 0");
    }

    // Declared first, so it is made before the library and the room and closed after them.
    KnownColourWindow window{kWindowLeft, kWindowTop, kWindowWidth, kWindowHeight};
    Library library;
    Session session{library, "teacher"};
    AVVideoDeviceMgr* video = nullptr;
    AVScreenVideoDevice* screen = nullptr;
    // Each path passes to next the desktop position where its picture starts, which showsColourAt
    // needs to find the window.
    PreviewFrames frames{kVideoSrcTypeScreen};
};

/// How a picture of the desktop is taken.
struct CapturePath {
    const char* name;
    // Takes one picture; the GDI path ignores the fixture, the library paths use its screen
    // device, window and frames.
    std::function<Shot(DesktopCaptureTest&)> take;
};

// Names the parameter by its path in test output.
void PrintTo(const CapturePath& path, std::ostream* out) {
    *out << path.name;
}

class DesktopPictureTest : public DesktopCaptureTest,
                           public ::testing::WithParamInterface<CapturePath> {};

TEST_P(DesktopPictureTest, ShowsTheWindowsKnownColours) {
    const Shot shot = GetParam().take(*this);
    EXPECT_TRUE(showsKnownColours(shot)) << GetParam().name;
}

// A window's source id is "window:" and its handle in lower-case hex; the listing test compares
// the library's ids with this same form.
std::string windowSourceIdOf(HWND window) {
    // Holds the 7-character prefix, 16 hex digits of a 64-bit handle and the terminator.
    char id[32];
    std::snprintf(id, sizeof id, "window:%llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)));
    return id;
}

// GDI read directly, then the library's monitor, region and window targets and its thumbnail of
// the window.
const CapturePath kCapturePaths[] = {
    {"GdiReader",
     [](DesktopCaptureTest&) {
         devices::GdiScreenReader reader;
         devices::BgrCanvas canvas;
         // The whole virtual desktop, so the shot's origin is that rectangle's corner, which may
         // be negative when a monitor lies left of or above the primary.
         const devices::PixelRect desktop = devices::virtualDesktopRect();
         Shot shot;
         // When the read fails the shot stays empty and showsKnownColours reports no picture.
         if (reader.readDesktop(desktop, canvas)) {
             shot = {desktop.left, desktop.top, canvas.width(), canvas.height(),
                     std::vector<uint8_t>(canvas.data(), canvas.data() + canvas.byteSize())};
         }
         return shot;
     }},
    {"LibraryPrimaryMonitor",
     [](DesktopCaptureTest& test) {
         AVCaptureTarget target;
         target.kind = AVCaptureTarget::Monitor;
         EXPECT_EQ(test.screen->setCaptureTarget(target), 0);
         EXPECT_TRUE(test.open());
         // The first listed monitor is taken as the primary one and gives the picture's desktop
         // origin.
         const devices::DesktopMonitor primary = devices::listDesktopMonitors().front();
         return test.frames.next(primary.rect.left, primary.rect.top);
     }},
    {"LibraryRegion",
     [](DesktopCaptureTest& test) {
         // A 700 by 500 region at 150,100, which holds the whole window (200 to 600 across, 150 to
         // 450 down).
         EXPECT_EQ(test.screen->setScreenCaptureParam(150, 100, 700, 500, 10), 0);
         EXPECT_TRUE(test.open());
         return test.frames.next(150, 100);
     }},
    {"LibraryWindow",
     [](DesktopCaptureTest& test) {
         AVCaptureTarget target;
         target.kind = AVCaptureTarget::Window;
         target.sourceId = windowSourceIdOf(test.window.handle());
         EXPECT_EQ(test.screen->setCaptureTarget(target), 0);
         EXPECT_TRUE(test.open());
         // A window target's picture starts at the window's corner.
         return test.frames.next(kWindowLeft, kWindowTop);
     }},
    {"LibraryThumbnailOfTheWindow",
     [](DesktopCaptureTest& test) {
         Shot shot;
         shot.left = kWindowLeft;
         shot.top = kWindowTop;
         // The 1000 by 1000 limits exceed the 400 by 300 window; the shot is placed at the
         // window's corner, so the sample points map one to one.
         EXPECT_EQ(test.screen->grabCaptureThumbnail(windowSourceIdOf(test.window.handle()), 1000,
                                                     1000, shot.bgr, shot.width, shot.height),
                   0);
         return shot;
     }},
};

// Each instance is named by its path.
INSTANTIATE_TEST_SUITE_P(Paths, DesktopPictureTest, ::testing::ValuesIn(kCapturePaths),
                         [](const ::testing::TestParamInfo<CapturePath>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(DesktopCaptureTest, ListsTheMonitorsAndTheKnownWindow) {
    std::vector<AVCaptureSource> sources;
    ASSERT_EQ(screen->listCaptureSources(sources), 0);
    ASSERT_FALSE(sources.empty());
    const std::vector<devices::DesktopMonitor> monitors = devices::listDesktopMonitors();
    ASSERT_FALSE(monitors.empty());
    // The primary monitor comes first, with an id built from the first monitor the system lists.
    EXPECT_EQ(sources.front().kind, AVCaptureSource::Monitor);
    EXPECT_EQ(sources.front().id, "monitor:" + monitors.front().name);
    EXPECT_TRUE(sources.front().primary);
    bool windowListed = false;
    for (const AVCaptureSource& source : sources) {
        // The known window must be listed with its title and its exact desktop rectangle.
        if (source.id == windowSourceIdOf(window.handle())) {
            windowListed = true;
            EXPECT_EQ(source.title, "Known colours");
            EXPECT_EQ(source.left, kWindowLeft);
            EXPECT_EQ(source.top, kWindowTop);
            EXPECT_EQ(source.width, kWindowWidth);
            EXPECT_EQ(source.height, kWindowHeight);
        }
    }
    EXPECT_TRUE(windowListed) << "the known window is not among the sources";
}

TEST_F(DesktopCaptureTest, DeliversBgrFramesOfTheMonitorSize) {
    ASSERT_TRUE(open());
    // Thirty frames at the default 10 per second: the count matters, not how long they took,
    // which is only recorded (the machine may be busy).
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(frames.waitForMore(30));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Recorded only, never checked: 30 frames divided by the seconds they took.
    RecordProperty("frames_per_second", std::to_string(30 / seconds));
    EXPECT_EQ(frames.malformed(), 0);
    const devices::DesktopMonitor primary = devices::listDesktopMonitors().front();
    // A monitor picture at origin 0,0; only its size is compared with the primary monitor.
    const Shot shot = frames.next(0, 0);
    EXPECT_EQ(shot.width, primary.rect.width);
    EXPECT_EQ(shot.height, primary.rect.height);
}

TEST_F(DesktopCaptureTest, ExcludedWindowIsNeverShown) {
    // The window is excluded by its handle value before the region over it is opened, so none of
    // the 36 points may show its quarter's colour.
    EXPECT_EQ(screen->setExcludedWindows({reinterpret_cast<uintptr_t>(window.handle())}), 0);
    EXPECT_EQ(screen->setScreenCaptureParam(150, 100, 700, 500, 10), 0);
    ASSERT_TRUE(open());
    EXPECT_TRUE(showsNoneOfTheKnownColours(frames.next(150, 100)));
}

// Without the library: DXGI duplication of the primary monitor, skipped where it cannot be opened.
TEST(DesktopDuplicationTest, ShowsTheWindowsKnownColours) {
    KnownColourWindow window{kWindowLeft, kWindowTop, kWindowWidth, kWindowHeight};
    ASSERT_TRUE(window.shown());
    const devices::DesktopMonitor primary = devices::listDesktopMonitors().front();
    std::string failure;
    auto duplication = devices::DesktopDuplication::open(primary.handle, failure);
    if (!duplication) {
        GTEST_SKIP() << "no DXGI output duplication here: " << failure;
    }
    devices::BgrCanvas canvas;
    ASSERT_EQ(duplication->take(canvas), devices::DesktopDuplication::Result::Taken);
    const Shot shot{primary.rect.left, primary.rect.top, canvas.width(), canvas.height(),
                    std::vector<uint8_t>(canvas.data(), canvas.data() + canvas.byteSize())};
    EXPECT_TRUE(showsKnownColours(shot));
}

}  // namespace
}  // namespace avtest
