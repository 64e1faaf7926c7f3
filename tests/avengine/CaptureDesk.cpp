/*
 * Helpers for screen-capture tests. Pictures are built in BGR from the test desktop's pattern and
 * compared pixel by pixel, capture targets are assembled from ids or edges, and a preview sink
 * hands out frames taken wholly after a request. CaptureDesk brings up a two-monitor Xvfb and the
 * library's screen device in a fresh room. Its constructor runs in stages and stops at the first
 * failure, leaving screen null so that ready() reports it. FrameCatcher is fed by the engine's
 * callback thread and read by the test thread through one mutex and condition variable.
 */
#include "CaptureDesk.h"

#include <algorithm>
#include <cstdio>

namespace avtest {
namespace {

// Takes the list by value, so the caller's argument list is left unchanged.
std::vector<std::string> withNoReset(std::vector<std::string> arguments) {
    arguments.push_back("-noreset");
    return arguments;
}

// Installed as the capture-target-lost callback, with the session's Recorder as data.
void recordLost(const std::string& monitorSourceId, void* data) {
    static_cast<Recorder*>(data)->add("lost " + monitorSourceId);
}

}  // namespace

// Bytes are stored blue, green, red. With width 4, pixel (2,1) starts at byte (1*4+2)*3 = 18.
// There is no bounds check: x and y must lie inside the picture.
uint32_t Picture::at(int x, int y) const {
    const uint8_t* p = bgr.data() + (static_cast<size_t>(y) * width + x) * 3;
    return static_cast<uint32_t>(p[2] << 16 | p[1] << 8 | p[0]);
}

// The inverse of at(): 0x123456 is stored as the bytes 0x56, 0x34, 0x12.
void Picture::set(int x, int y, uint32_t colour) {
    uint8_t* p = bgr.data() + (static_cast<size_t>(y) * width + x) * 3;
    p[0] = colour & 0xff;
    p[1] = (colour >> 8) & 0xff;
    p[2] = (colour >> 16) & 0xff;
}

// Clips rect to the shown area in desktop coordinates, then shifts into picture coordinates. With
// shown as the right monitor {960,0,960,600} and rect {900,10,100,20}, desktop columns 960 to 999
// are painted at picture x 0 to 39. A rect wholly outside shown paints nothing.
void Picture::paint(const Rect& shown, const Rect& rect, uint32_t colour) {
    for (int y = std::max(rect.top, shown.top);
         y < std::min(rect.top + rect.height, shown.top + shown.height); ++y) {
        for (int x = std::max(rect.left, shown.left);
             x < std::min(rect.left + rect.width, shown.left + shown.width); ++x) {
            set(x - shown.left, y - shown.top, colour);
        }
    }
}

Picture filled(int width, int height, uint32_t colour) {
    // The vector starts zeroed, which is black.
    Picture picture{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    picture.paint({0, 0, width, height}, {0, 0, width, height}, colour);
    return picture;
}

Picture pattern(const Rect& rect) {
    Picture picture = filled(rect.width, rect.height, 0);
    for (int y = 0; y < rect.height; ++y) {
        for (int x = 0; x < rect.width; ++x) {
            // Colours are looked up at desktop coordinates, so a picture of any rect matches what
            // the root window shows there.
            picture.set(x, y, TestDesktop::patternColour(rect.left + x, rect.top + y));
        }
    }
    return picture;
}

::testing::AssertionResult samePicture(const Picture& actual, const Picture& expected) {
    // A size mismatch is reported before any pixel is read, since at() would otherwise index past
    // the smaller buffer.
    if (actual.width != expected.width || actual.height != expected.height) {
        return ::testing::AssertionFailure()
               << "size " << actual.width << "x" << actual.height << ", expected " << expected.width
               << "x" << expected.height;
    }
    int differing = 0;
    int firstX = 0, firstY = 0;
    for (int y = 0; y < actual.height; ++y) {
        for (int x = 0; x < actual.width; ++x) {
            // The post-increment yields zero only on the first difference, so that position is
            // kept while later differences are only counted.
            if (actual.at(x, y) != expected.at(x, y) && differing++ == 0) {
                firstX = x;
                firstY = y;
            }
        }
    }
    if (differing == 0) {
        return ::testing::AssertionSuccess();
    }
    // snprintf truncates rather than overruns if the message ever exceeds the buffer.
    char text[160];
    std::snprintf(text, sizeof text, "%d pixels differ, the first at %d,%d: %06x, expected %06x",
                  differing, firstX, firstY, actual.at(firstX, firstY),
                  expected.at(firstX, firstY));
    return ::testing::AssertionFailure() << text;
}

std::string windowId(uint64_t window) {
    char text[32];
    // Lowercase hex with no 0x prefix, so window 0x1a00003 gives "window:1a00003".
    std::snprintf(text, sizeof text, "window:%llx", static_cast<unsigned long long>(window));
    return text;
}

// Only kind and sourceId are set; the other fields keep what AVCaptureTarget initialises them to.
avengine::AVCaptureTarget monitorTarget(const std::string& id) {
    avengine::AVCaptureTarget target;
    target.kind = avengine::AVCaptureTarget::Monitor;
    target.sourceId = id;
    return target;
}

avengine::AVCaptureTarget windowTarget(uint64_t window) {
    avengine::AVCaptureTarget target;
    target.kind = avengine::AVCaptureTarget::Window;
    target.sourceId = windowId(window);
    return target;
}

// The edges are stored as given, with no check that right exceeds left or bottom exceeds top.
avengine::AVCaptureTarget regionTarget(int left, int top, int right, int bottom) {
    avengine::AVCaptureTarget target;
    target.kind = avengine::AVCaptureTarget::Region;
    target.left = left;
    target.top = top;
    target.right = right;
    target.bottom = bottom;
    return target;
}

// Notification comes after the lock is released, so a woken waiter can take the lock at once.
void FrameCatcher::onFrame(const avengine::VideoFrame* frame, void* data) {
    auto* self = static_cast<FrameCatcher*>(data);
    {
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_latest.width = frame->width;
        self->m_latest.height = frame->height;
        self->m_latest.bgr.assign(frame->data, frame->data + frame->dataSize);
        ++self->m_count;
    }
    self->m_arrived.notify_all();
}

Picture FrameCatcher::next() {
    std::unique_lock<std::mutex> lock(m_mutex);
    // A frame in progress at this call may have started before it. The second frame counted from
    // now is therefore the first that is known to be wholly later.
    const int wanted = m_count + 2;
    if (!m_arrived.wait_for(lock, std::chrono::seconds(10), [&] { return m_count >= wanted; })) {
        // A default Picture, 0 by 0 with no bytes, signals a timeout.
        return {};
    }
    return m_latest;
}

CaptureDesk::CaptureDesk(const std::vector<std::string>& xvfbArguments)
    : m_xvfb("1920x600x24", withNoReset(xvfbArguments)) {
    if (m_xvfb.display.empty()) {
        ADD_FAILURE() << "Xvfb did not start";
        return;
    }
    // DISPLAY is set before the session is made, so the library finds this private server.
    m_env = std::make_unique<ScopedEnv>("DISPLAY", m_xvfb.display);
    desktop = std::make_unique<TestDesktop>(m_xvfb.display);
    // Each monitor is 960x600 pixels with a physical size given in millimetres. The left monitor
    // sits at the origin and is bound to the screen output; the right one starts at x 960 and has
    // no output.
    if (!desktop->connected() ||
        !runXrandr(m_xvfb.display, {"--setmonitor", "left", "960/254x600/159+0+0", "screen"}) ||
        !runXrandr(m_xvfb.display, {"--setmonitor", "right", "960/254x600/159+960+0", "none"})) {
        ADD_FAILURE() << "the test desktop could not be arranged";
        return;
    }
    desktop->paintBackgroundPattern();
    // Each desk in the process gets the next relation id (301, 302, and so on), so no two desks
    // share a room.
    static uint32_t relationId = 300;
    session = std::make_unique<Session>(m_library, "alice", ++relationId);
    video = session->context->getVideoDeviceMgr();
    video->setDeviceOperationCallback(recordOperation, &session->recorder);
    screen = static_cast<avengine::AVScreenVideoDevice*>(
        video->getDeviceById(avengine::kDeviceTypeLocalScreenVideo));
    if (!screen) {
        ADD_FAILURE() << "no screen device";
        return;
    }
    // Both callbacks are installed before open(), so nothing delivered at the start is lost.
    screen->setPreviewCallback(FrameCatcher::onFrame, &frames);
    screen->setCaptureTargetLostCallback(recordLost, &session->recorder);
}

bool CaptureDesk::open() {
    // True only when the selection call succeeds and its open completion with result 0 is recorded
    // before the wait gives up.
    return video->selectInputDevice(avengine::kDeviceTypeLocalScreenVideo, true) == 0 &&
           session->recorder.waitForEvent("open \\video\\local_screen_video 0");
}

}  // namespace avtest
