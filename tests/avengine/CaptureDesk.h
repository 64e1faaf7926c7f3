#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "AvEngineTestSupport.h"
#include "PulseTestServer.h"
#include "TestDesktop.h"
#include "XvfbServer.h"

namespace avtest {

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

/// A captured or expected picture: BGR24, rows top to bottom.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgr;

    /// 0xRRGGBB.
    uint32_t at(int x, int y) const;
    void set(int x, int y, uint32_t colour);
    /// Paints `rect` of the desktop, of which this picture shows `shown`.
    void paint(const Rect& shown, const Rect& rect, uint32_t colour);
};

/// A picture of one colour.
Picture filled(int width, int height, uint32_t colour);
/// The desktop's background pattern (TestDesktop::patternColour) over `rect`.
Picture pattern(const Rect& rect);
/// Equal sizes and pixels; else says where the first difference lies.
::testing::AssertionResult samePicture(const Picture& actual, const Picture& expected);

/// The capture source id of an X11 window.
std::string windowId(uint64_t window);
avengine::AVCaptureTarget monitorTarget(const std::string& id);
avengine::AVCaptureTarget windowTarget(uint64_t window);
avengine::AVCaptureTarget regionTarget(int left, int top, int right, int bottom);

/// Keeps the latest picture of a preview and counts them.
class FrameCatcher {
public:
    /// The preview callback; data is the catcher.
    static void onFrame(const avengine::VideoFrame* frame, void* data);
    /// A picture taken wholly after this call: the second from now (the first may have been
    /// under way). Empty when none comes; the wait limit only keeps a broken capture from
    /// hanging the run.
    Picture next();

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    int m_count = 0;
    Picture m_latest;
};

inline const Rect kLeftMonitor{0, 0, 960, 600};
inline const Rect kRightMonitor{960, 0, 960, 600};

/// A private Xvfb of 1920 x 600 split into two monitors, "left" (primary, as it holds the
/// origin) and "right", the background pattern on the root, and the library's screen device
/// in a room, its preview going to `frames` and its lost-window callback recorded as
/// "lost <monitor id>". -noreset: Xvfb would forget the monitors when its last client goes.
class CaptureDesk {
public:
    explicit CaptureDesk(const std::vector<std::string>& xvfbArguments = {});

    bool ready() const { return screen != nullptr; }
    /// Opens the capture and waits for the completion.
    bool open();

private:
    // Declared in the order they must be made; they go in the reverse order.
    XvfbServer m_xvfb;
    std::unique_ptr<ScopedEnv> m_env;
    Library m_library;

public:
    std::unique_ptr<TestDesktop> desktop;
    FrameCatcher frames;
    std::unique_ptr<Session> session;
    avengine::AVVideoDeviceMgr* video = nullptr;
    avengine::AVScreenVideoDevice* screen = nullptr;
};

}  // namespace avtest
