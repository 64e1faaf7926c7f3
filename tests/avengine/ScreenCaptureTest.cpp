/*
 * Drives the screen capture device against a virtual X display set up by CaptureDesk, whose two
 * monitors lie side by side at 960x600 each, with windows made through desk.desktop. The tests
 * list capture sources, switch targets while a capture runs and compare each captured picture
 * pixel for pixel with what the desktop should show. Other tests share single windows that get
 * covered, moved, hidden and closed, leave excluded windows out of monitor pictures, size
 * thumbnails, and check that refused targets leave the current one in place. Most cases are table
 * rows of parameterized suites, and each row's name becomes its test name.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "CaptureDesk.h"

using namespace avengine;
using namespace avtest;

// Windows are listed topmost first, so Notes, created after Chart and therefore stacked above it,
// comes before it. The untitled window and the unmapped one are left out, which leaves four
// sources. Chart's listed title is its UTF-8 _NET_WM_NAME rather than its WM_NAME "Chart", and its
// application comes from the class hint.
TEST(AvEngineScreenSources, ListsTheMonitorsPrimaryFirstAndTheTitledWindowsTopmostFirst) {
    CaptureDesk desk;
    ASSERT_TRUE(desk.ready());
    const uint64_t chart =
        desk.desktop->createWindow(1000, 100, 300, 200, 0x3366cc, "Chart", "Charts");
    desk.desktop->setUtf8Title(chart, "Chart – 日线");
    // Latin-1, as WM_NAME's STRING type has it.
    const uint64_t notes =
        desk.desktop->createWindow(1100, 150, 200, 100, 0x33cc66, "Notes \xe9t\xe9");
    // Untitled, so it must not be listed.
    desk.desktop->createWindow(50, 50, 100, 100, 0xcccccc);
    const uint64_t hidden = desk.desktop->createWindow(60, 60, 100, 100, 0xcccccc, "Hidden");
    desk.desktop->unmap(hidden);

    std::vector<AVCaptureSource> sources;
    ASSERT_EQ(desk.screen->listCaptureSources(sources), 0);
    ASSERT_EQ(sources.size(), 4u);
    // Flattens a source into one line so that a mismatch shows every field at once; in these
    // listings kind 1 is a monitor and kind 2 a window.
    const auto describe = [](const AVCaptureSource& s) {
        return std::to_string(s.kind) + " " + s.id + " '" + s.title + "' '" + s.application + "' " +
               std::to_string(s.left) + "," + std::to_string(s.top) + " " +
               std::to_string(s.width) + "x" + std::to_string(s.height) +
               (s.primary ? " primary" : "");
    };
    EXPECT_EQ(describe(sources[0]), "1 monitor:left 'left' '' 0,0 960x600 primary");
    EXPECT_EQ(describe(sources[1]), "1 monitor:right 'right' '' 960,0 960x600");
    // The Latin-1 bytes of WM_NAME come back converted to UTF-8.
    EXPECT_EQ(describe(sources[2]), "2 " + windowId(notes) + " 'Notes été' '' 1100,150 200x100");
    EXPECT_EQ(describe(sources[3]),
              "2 " + windowId(chart) + " 'Chart – 日线' 'Charts' 1000,100 300x200");
}

// Once the desktop acts as window manager, only windows marked with WM_STATE are listed, at the
// client window's own position and size. The frame at 100,50 plus the 4 pixel side border and the
// 20 pixel top border gives 104,70, at the client's 200x100 rather than the frame's size.
TEST(AvEngineScreenSources, UnderAWindowManagerListsTheManagedWindowsInsideTheirFrames) {
    CaptureDesk desk;
    ASSERT_TRUE(desk.ready());
    desk.desktop->actAsWindowManager();
    uint64_t frame = 0;
    const uint64_t managed = desk.desktop->createFramedWindow(100, 50, 4, 20, 200, 100, 0x3366cc,
                                                              0x886600, "Managed", frame);
    // A titled window the window manager does not manage (no WM_STATE) is not offered.
    desk.desktop->createWindow(500, 50, 100, 100, 0x33cc66, "Unmanaged");

    std::vector<AVCaptureSource> sources;
    ASSERT_EQ(desk.screen->listCaptureSources(sources), 0);
    // Two monitors plus the managed window; the unmanaged one is absent.
    ASSERT_EQ(sources.size(), 3u);
    EXPECT_EQ(sources[2].id, windowId(managed));
    EXPECT_EQ(sources[2].title, "Managed");
    EXPECT_EQ(sources[2].left, 104);
    EXPECT_EQ(sources[2].top, 70);
    EXPECT_EQ(sources[2].width, 200);
    EXPECT_EQ(sources[2].height, 100);
}

// Stopping the X server under a running capture must leave the process alive. Listing then fails
// with kErrDeviceFailed, and the device still closes when it is deselected.
TEST(AvEngineScreenCapture, OutlivesTheDisplayGoingAway) {
    XvfbServer xvfb;
    ASSERT_FALSE(xvfb.display.empty()) << "Xvfb did not start";
    ScopedEnv env("DISPLAY", xvfb.display);
    Library library;
    Session session(library, "alice", 299);
    AVVideoDeviceMgr* video = session.context->getVideoDeviceMgr();
    video->setDeviceOperationCallback(avtest::recordOperation, &session.recorder);
    auto* screen =
        static_cast<AVScreenVideoDevice*>(video->getDeviceById(kDeviceTypeLocalScreenVideo));
    ASSERT_NE(screen, nullptr);
    FrameCatcher frames;
    screen->setPreviewCallback(FrameCatcher::onFrame, &frames);
    ASSERT_EQ(video->selectInputDevice(kDeviceTypeLocalScreenVideo, true), 0);
    ASSERT_TRUE(session.recorder.waitForEvent("open \\video\\local_screen_video 0"));
    // A first frame at the display's width shows the capture runs before the server is stopped.
    ASSERT_EQ(frames.next().width, 1280);

    // Xlib's own answer to a lost server is to end the process.
    xvfb.stop();
    std::vector<AVCaptureSource> sources;
    EXPECT_EQ(screen->listCaptureSources(sources), kErrDeviceFailed);
    // Deselecting must still report the close even though the display is gone.
    ASSERT_EQ(video->selectInputDevice(kDeviceTypeLocalScreenVideo, false), 0);
    EXPECT_TRUE(session.recorder.waitForEvent("close \\video\\local_screen_video 0"));
}

// One target case: the target to switch to, and the rectangle of the background pattern that its
// picture must match.
struct TargetCase {
    const char* name;
    AVCaptureTarget target;
    Rect shown;
};

// Lets gtest print the row by its name instead of dumping its bytes.
void PrintTo(const TargetCase& row, std::ostream* os) {
    *os << row.name;
}

class AvEngineScreenTargets : public ::testing::TestWithParam<TargetCase> {};

TEST_P(AvEngineScreenTargets, ThePictureIsExactlyTheTargetsPixels) {
    CaptureDesk desk;
    ASSERT_TRUE(desk.ready());
    // Opened on the default target (the primary monitor) and switched while running.
    ASSERT_TRUE(desk.open());
    // Before the switch, the picture is the left monitor, which confirms the default target.
    ASSERT_TRUE(samePicture(desk.frames.next(), pattern(kLeftMonitor)));
    ASSERT_EQ(desk.screen->setCaptureTarget(GetParam().target), 0);
    EXPECT_TRUE(samePicture(desk.frames.next(), pattern(GetParam().shown)));
    EXPECT_EQ(desk.screen->getCaptureTarget().sourceId, GetParam().target.sourceId);
}

// Regions are given as left, top, right, bottom, so 901..1033 by 17..590 shows 132x573 pixels
// across the monitor boundary at 960. The region 1800..2100 by 500..700 is cut at the 1920x600
// desktop's edge to 120x100. An empty monitor id selects the primary, left monitor.
INSTANTIATE_TEST_SUITE_P(
    Targets, AvEngineScreenTargets,
    ::testing::Values(
        TargetCase{"SecondMonitor", monitorTarget("monitor:right"), kRightMonitor},
        TargetCase{"PrimaryMonitorByEmptyId", monitorTarget(""), kLeftMonitor},
        TargetCase{"RegionAcrossMonitors", regionTarget(901, 17, 1033, 590), {901, 17, 132, 573}},
        TargetCase{
            "RegionClippedToTheScreen", regionTarget(1800, 500, 2100, 700), {1800, 500, 120, 100}}),
    [](const ::testing::TestParamInfo<TargetCase>& info) { return info.param.name; });

struct WindowShareCase {
    const char* name;
    bool framed;
};

void PrintTo(const WindowShareCase& row, std::ostream* os) {
    *os << row.name;
}

class AvEngineWindowShare : public ::testing::TestWithParam<WindowShareCase> {};

// Sharing a window shows the window's own pixels, not the screen's. A window laid over it does not
// appear, a resize changes the picture size, and an unmapped window keeps its last content. In the
// framed case the frame is what gets moved, hidden or closed, and the client is placed inside it.
TEST_P(AvEngineWindowShare, ShowsTheWindowsOwnContentAndFallsBackToItsMonitorWhenClosed) {
    CaptureDesk desk;
    ASSERT_TRUE(desk.ready());
    constexpr uint32_t kColour = 0x3366cc;
    const int dx = 5, dy = 25;
    uint64_t frame = 0;
    // A bare window is its own top level, so frame then holds the window itself, and the later
    // unmap, map and destroy calls act on it.
    const uint64_t window =
        GetParam().framed
            ? desk.desktop->createFramedWindow(1200, 200, dx, dy, 300, 200, kColour, 0xaa8800,
                                               "Shared", frame)
            : (frame = desk.desktop->createWindow(1200, 200, 300, 200, kColour, "Shared"));
    ASSERT_TRUE(desk.open());
    ASSERT_EQ(desk.screen->setCaptureTarget(windowTarget(window)), 0);
    EXPECT_TRUE(samePicture(desk.frames.next(), filled(300, 200, kColour)));

    // Cover overlaps the shared window on screen. It must stay out of the window picture, yet it
    // shows in the monitor picture after the fallback.
    const Rect cover{1250, 250, 200, 100};
    desk.desktop->createWindow(cover.left, cover.top, cover.width, cover.height, 0xff00ff, "Cover");
    EXPECT_TRUE(samePicture(desk.frames.next(), filled(300, 200, kColour)));

    if (GetParam().framed) {
        // The frame grows by the same borders as at creation, 2*dx wider and dx+dy taller, so the
        // client inside is exactly 400x150.
        desk.desktop->moveResize(frame, 1000, 300, 400 + 2 * dx, 150 + dx + dy);
        desk.desktop->moveResize(window, dx, dy, 400, 150);
    } else {
        desk.desktop->moveResize(window, 1000, 300, 400, 150);
    }
    EXPECT_TRUE(samePicture(desk.frames.next(), filled(400, 150, kColour)));
    // Hidden (minimized), it shows its last content.
    desk.desktop->unmap(frame);
    EXPECT_TRUE(samePicture(desk.frames.next(), filled(400, 150, kColour)));
    desk.desktop->map(frame);

    // Closed: the capture goes on with the monitor the window was on, and says so once.
    desk.desktop->destroy(frame);
    // The window was last at 1000,300, inside the right monitor's span of 960..1920, so the
    // fallback is monitor:right.
    ASSERT_TRUE(desk.session->recorder.waitForEvent("lost monitor:right"));
    // The expected monitor picture is the background pattern with Cover still painted in its
    // place.
    Picture monitor = pattern(kRightMonitor);
    monitor.paint(kRightMonitor, cover, 0xff00ff);
    EXPECT_TRUE(samePicture(desk.frames.next(), monitor));
    const AVCaptureTarget target = desk.screen->getCaptureTarget();
    EXPECT_EQ(target.kind, AVCaptureTarget::Monitor);
    EXPECT_EQ(target.sourceId, "monitor:right");
    // A second "lost" event for the same loss would fail here.
    EXPECT_EQ(desk.session->recorder.count("lost monitor:right"), 1);
}

INSTANTIATE_TEST_SUITE_P(Windows, AvEngineWindowShare,
                         ::testing::Values(WindowShareCase{"Bare", false},
                                           WindowShareCase{"Framed", true}),
                         [](const ::testing::TestParamInfo<WindowShareCase>& info) {
                             return info.param.name;
                         });

struct ExclusionCase {
    const char* name;
    bool framed;
    /// Without the Composite extension the excluded window's rectangle is blanked.
    bool composite;
};

void PrintTo(const ExclusionCase& row, std::ostream* os) {
    *os << row.name;
}

class AvEngineScreenExclusion : public ::testing::TestWithParam<ExclusionCase> {};

// A monitor picture taken while a window is excluded must equal one taken with that window
// unmapped, showing the windows and background under it.
TEST_P(AvEngineScreenExclusion, MonitorPicturesShowWhatLiesBeneathAnExcludedWindow) {
    const ExclusionCase& row = GetParam();
    // The empty list keeps the display's default extensions. The other list passes -extension
    // Composite, which turns Composite off in the X server.
    CaptureDesk desk(row.composite ? std::vector<std::string>{}
                                   : std::vector<std::string>{"-extension", "Composite"});
    ASSERT_TRUE(desk.ready());
    constexpr uint32_t kExcludedColour = 0xdd2222;
    desk.desktop->createWindow(100, 100, 400, 300, 0x228822, "Below");
    // The excluded window covers part of the one below and part of the background; a third
    // window lies over a corner of it.
    uint64_t excludedTopLevel = 0;
    const uint64_t excluded =
        row.framed ? desk.desktop->createFramedWindow(300, 200, 4, 20, 400, 300, kExcludedColour,
                                                      0x886600, "Excluded", excludedTopLevel)
                   : (excludedTopLevel = desk.desktop->createWindow(300, 200, 400, 300,
                                                                    kExcludedColour, "Excluded"));
    desk.desktop->createWindow(600, 400, 200, 150, 0x2222dd, "Above");
    // The framed outline is the whole frame: 400+2*4 wide and 300+4+20 tall.
    const Rect excludedRect = row.framed ? Rect{300, 200, 408, 324} : Rect{300, 200, 400, 300};

    // A number of no window is ignored.
    ASSERT_EQ(desk.screen->setExcludedWindows({excluded, 0x1fffff0}), 0);
    ASSERT_TRUE(desk.open());
    // Taken with the window excluded; it is compared only at the end, against the picture of the
    // desktop without the window.
    const Picture withoutIt = desk.frames.next();

    ASSERT_EQ(desk.screen->setExcludedWindows({}), 0);
    // With the exclusion cleared, the excluded colour shows at 310,230 inside its rectangle, which
    // proves the earlier picture could have shown it.
    const Picture withIt = desk.frames.next();
    ASSERT_EQ(withIt.width, 960);
    EXPECT_EQ(withIt.at(310, 230), kExcludedColour);

    desk.desktop->unmap(excludedTopLevel);
    // Unmapping the top level gives the true picture of what lies beneath.
    Picture expected = desk.frames.next();
    // Without Composite, the excluded rectangle is expected to be black, while Above, which lies
    // over it, still shows.
    if (!row.composite) {
        expected.paint(kLeftMonitor, excludedRect, 0x000000);
        // What covers the excluded window stays.
        expected.paint(kLeftMonitor, {600, 400, 200, 150}, 0x2222dd);
    }
    EXPECT_TRUE(samePicture(withoutIt, expected));
}

INSTANTIATE_TEST_SUITE_P(Exclusions, AvEngineScreenExclusion,
                         ::testing::Values(ExclusionCase{"Bare", false, true},
                                           ExclusionCase{"Framed", true, true},
                                           ExclusionCase{"BlankedWithoutComposite", false, false}),
                         [](const ::testing::TestParamInfo<ExclusionCase>& info) {
                             return info.param.name;
                         });

// One thumbnail request with its expected result code and size; the width and height matter only
// when the result is 0.
struct ThumbnailCase {
    const char* name;
    /// "window" stands for the test's window.
    const char* source;
    int maxWidth;
    int maxHeight;
    int result;
    int width;
    int height;
};

void PrintTo(const ThumbnailCase& row, std::ostream* os) {
    *os << row.name;
}

class AvEngineScreenThumbnails : public ::testing::TestWithParam<ThumbnailCase> {};

TEST_P(AvEngineScreenThumbnails, FitTheBoxWithTheAspectKept) {
    const ThumbnailCase& row = GetParam();
    CaptureDesk desk;
    ASSERT_TRUE(desk.ready());
    constexpr uint32_t kColour = 0x3366cc;
    const uint64_t window = desk.desktop->createWindow(1200, 200, 300, 200, kColour, "Shared");
    // Covered, and taken beside a running capture.
    desk.desktop->createWindow(1250, 250, 100, 100, 0xff00ff, "Cover");
    ASSERT_TRUE(desk.open());

    // The placeholder "window" is swapped for the id of the window made here, since its X id is
    // known only at run time.
    const std::string source = row.source == std::string("window") ? windowId(window) : row.source;
    std::vector<uint8_t> bgr;
    // Preset to -1, so that a size the call never writes shows up as a mismatch.
    int width = -1, height = -1;
    ASSERT_EQ(
        desk.screen->grabCaptureThumbnail(source, row.maxWidth, row.maxHeight, bgr, width, height),
        row.result);
    if (row.result != 0) {
        return;
    }
    EXPECT_EQ(width, row.width);
    EXPECT_EQ(height, row.height);
    // Three bytes per pixel, with no row padding.
    ASSERT_EQ(bgr.size(), static_cast<size_t>(width) * height * 3);
    if (row.source == std::string("window")) {
        // Though Cover lies over it, the window thumbnail shows only the window's own colour.
        EXPECT_TRUE(samePicture(Picture{width, height, bgr}, filled(width, height, kColour)));
    }
}

// Each box is fitted with the aspect ratio kept. The right monitor's 960x600 in a 160x160 box
// scales by 1/6 to 160x100, the left monitor in 64x200 becomes 64x40, and the 300x200 window in
// 150x150 becomes 150x100. A 1000x1000 box does not enlarge the window, and a zero-width box is
// refused as an invalid argument.
INSTANTIATE_TEST_SUITE_P(
    Thumbnails, AvEngineScreenThumbnails,
    ::testing::Values(
        ThumbnailCase{"MonitorInASquare", "monitor:right", 160, 160, 0, 160, 100},
        ThumbnailCase{"MonitorInATallBox", "monitor:left", 64, 200, 0, 64, 40},
        ThumbnailCase{"CoveredWindow", "window", 150, 150, 0, 150, 100},
        ThumbnailCase{"SmallerThanTheBoxStays", "window", 1000, 1000, 0, 300, 200},
        ThumbnailCase{"UnknownMonitor", "monitor:nowhere", 100, 100, kErrDeviceNotFound, 0, 0},
        ThumbnailCase{"UnknownWindow", "window:1fffff0", 100, 100, kErrDeviceNotFound, 0, 0},
        ThumbnailCase{"NotASourceId", "screen", 100, 100, kErrDeviceNotFound, 0, 0},
        ThumbnailCase{"EmptyBox", "monitor:left", 0, 100, kErrInvalidArgument, 0, 0}),
    [](const ::testing::TestParamInfo<ThumbnailCase>& info) { return info.param.name; });

struct TargetErrorCase {
    const char* name;
    AVCaptureTarget target;
    int result;
};

void PrintTo(const TargetErrorCase& row, std::ostream* os) {
    *os << row.name;
}

// One CaptureDesk serves every row of this suite: it is created before the first row and deleted
// after the last, which saves starting a display per row.
class AvEngineScreenTargetErrors : public ::testing::TestWithParam<TargetErrorCase> {
protected:
    static void SetUpTestSuite() { s_desk = new CaptureDesk; }
    static void TearDownTestSuite() {
        delete s_desk;
        s_desk = nullptr;
    }
    static CaptureDesk* s_desk;
};

CaptureDesk* AvEngineScreenTargetErrors::s_desk = nullptr;

TEST_P(AvEngineScreenTargetErrors, RefusesWhatCannotBeShown) {
    ASSERT_TRUE(s_desk->ready());
    // A known starting target, so that a refused target can be seen to leave it in place.
    const AVCaptureTarget before = regionTarget(1, 2, 3, 4);
    ASSERT_EQ(s_desk->screen->setCaptureTarget(before), 0);
    const TargetErrorCase& row = GetParam();
    ASSERT_EQ(s_desk->screen->setCaptureTarget(row.target), row.result);
    const AVCaptureTarget after = s_desk->screen->getCaptureTarget();
    // An accepted target replaces the current one, and a refused one must leave the starting
    // region unchanged. Comparing right also tells two regions apart, since the starting region's
    // right is 3.
    const AVCaptureTarget& expected = row.result == 0 ? row.target : before;
    EXPECT_EQ(after.kind, expected.kind);
    EXPECT_EQ(after.sourceId, expected.sourceId);
    EXPECT_EQ(after.right, expected.right);
}

// Region corners are given as left, top, right, bottom: 10,10 to 10,20 has no width, and 0,100 to
// 50,20 has its bottom above its top, so both are invalid. Monitor ids need the monitor: prefix,
// and a window target that names a monitor id is not found. A region wholly off the screen is
// still accepted.
INSTANTIATE_TEST_SUITE_P(
    Errors, AvEngineScreenTargetErrors,
    ::testing::Values(
        TargetErrorCase{"EmptyRegion", regionTarget(10, 10, 10, 20), kErrInvalidArgument},
        TargetErrorCase{"UpsideDownRegion", regionTarget(0, 100, 50, 20), kErrInvalidArgument},
        TargetErrorCase{"UnknownMonitor", monitorTarget("monitor:nowhere"), kErrDeviceNotFound},
        TargetErrorCase{"MonitorIdOfNoKind", monitorTarget("left"), kErrDeviceNotFound},
        TargetErrorCase{"UnknownWindow", windowTarget(0x1fffff0), kErrDeviceNotFound},
        TargetErrorCase{"WindowByAMonitorsId",
                        [] {
                            AVCaptureTarget target;
                            target.kind = AVCaptureTarget::Window;
                            target.sourceId = "monitor:left";
                            return target;
                        }(),
                        kErrDeviceNotFound},
        TargetErrorCase{"KnownMonitor", monitorTarget("monitor:right"), 0},
        TargetErrorCase{"PrimaryMonitor", monitorTarget(""), 0},
        TargetErrorCase{"RegionOffTheScreen", regionTarget(5000, 5000, 5100, 5100), 0}),
    [](const ::testing::TestParamInfo<TargetErrorCase>& info) { return info.param.name; });

// Every listing and picture opens a connection of its own and closes it, here on two threads at
// once and with no capture holding a connection meanwhile: the X libraries' process-wide state
// must survive connections coming and going on other threads (a fault there corrupts the heap,
// which the repetition makes show as a crash).
TEST(AvEngineScreenSources, ListingsAndPicturesOnTwoThreadsAtOnce) {
    CaptureDesk desk;
    ASSERT_TRUE(desk.ready());
    desk.desktop->createWindow(1200, 200, 300, 200, 0x3366cc, "Shared");
    constexpr int kRounds = 200;
    std::atomic<int> pictures{0};
    std::thread pictureTaker([&] {
        for (int i = 0; i < kRounds; ++i) {
            std::vector<uint8_t> bgr;
            int width = 0, height = 0;
            if (desk.screen->grabCaptureThumbnail("monitor:right", 96, 60, bgr, width, height) ==
                0) {
                ++pictures;
            }
        }
    });
    int listings = 0;
    for (int i = 0; i < kRounds; ++i) {
        std::vector<AVCaptureSource> sources;
        // Two monitors and the one Shared window make three sources in a correct listing.
        if (desk.screen->listCaptureSources(sources) == 0 && sources.size() == 3) {
            ++listings;
        }
    }
    pictureTaker.join();
    EXPECT_EQ(listings, kRounds);
    EXPECT_EQ(pictures, kRounds);
}
