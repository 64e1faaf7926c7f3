#include <X11/Xlib.h>

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <chrono>
#include <thread>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "Backend.h"
#include "PacedThread.h"
#include "avengine/AVDevice.h"
#include "avengine/AVError.h"

namespace avengine::devices {
namespace {

/// Connects to the display named by DISPLAY. A busy server can refuse a connection for a moment
/// (its listen queue is full), so a refused connection is tried again a few times.
Display* openDisplay() {
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (Display* display = XOpenDisplay(nullptr)) {
            return display;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20 * (attempt + 1)));
    }
    return nullptr;
}

/// One connection to the X server and a shared-memory image of the capture region. Falls
/// back to XGetImage when the server has no MIT-SHM (a remote display).
class ScreenGrabber {
public:
    ~ScreenGrabber() {
        if (m_shmAttached) {
            XShmDetach(m_display, &m_shm);
        }
        if (m_image) {
            // The pixels live in the shared segment, detached below, not on the heap.
            m_image->data = nullptr;
            XDestroyImage(m_image);
        }
        if (m_shm.shmaddr && m_shm.shmaddr != reinterpret_cast<char*>(-1)) {
            shmdt(m_shm.shmaddr);
        }
        if (m_display) {
            XCloseDisplay(m_display);
        }
    }

    /// Connects and prepares the region (clipped to the screen); false when there is no
    /// display, the region lies outside it, or the visual is not 24/32-bit true colour.
    bool init(const CaptureSettings& settings) {
        m_display = openDisplay();
        if (!m_display) {
            return false;
        }
        const int screen = DefaultScreen(m_display);
        m_root = RootWindow(m_display, screen);
        // No region set means the whole screen.
        const bool whole = settings.right <= settings.left || settings.bottom <= settings.top;
        const int left = whole ? 0 : std::max(settings.left, 0);
        const int top = whole ? 0 : std::max(settings.top, 0);
        const int right = whole ? DisplayWidth(m_display, screen)
                                : std::min(settings.right, DisplayWidth(m_display, screen));
        const int bottom = whole ? DisplayHeight(m_display, screen)
                                 : std::min(settings.bottom, DisplayHeight(m_display, screen));
        if (right <= left || bottom <= top) {
            return false;
        }
        m_left = left;
        m_top = top;
        m_width = right - left;
        m_height = bottom - top;
        Visual* visual = DefaultVisual(m_display, screen);
        if (DefaultDepth(m_display, screen) < 24 || visual->red_mask != 0xff0000 ||
            visual->green_mask != 0x00ff00 || visual->blue_mask != 0x0000ff) {
            return false;
        }
        if (XShmQueryExtension(m_display)) {
            initShm(visual, DefaultDepth(m_display, screen));
        }
        m_frame.resize(static_cast<size_t>(m_width) * m_height * 3);
        return true;
    }

    /// Grabs the region into the BGR24 frame; false when the server went away.
    bool grab(RawFrame& frame) {
        XImage* image = nullptr;
        if (m_shmAttached) {
            if (!XShmGetImage(m_display, m_root, m_image, m_left, m_top, AllPlanes)) {
                return false;
            }
            image = m_image;
        } else {
            image =
                XGetImage(m_display, m_root, m_left, m_top, m_width, m_height, AllPlanes, ZPixmap);
            if (!image) {
                return false;
            }
        }
        convert(*image);
        if (image != m_image) {
            XDestroyImage(image);
        }
        frame = RawFrame{m_width, m_height, m_frame.data(), static_cast<uint32_t>(m_frame.size())};
        return true;
    }

private:
    void initShm(Visual* visual, int depth) {
        m_image =
            XShmCreateImage(m_display, visual, depth, ZPixmap, nullptr, &m_shm, m_width, m_height);
        if (!m_image) {
            return;
        }
        m_shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(m_image->bytes_per_line) * m_height,
                             IPC_CREAT | 0600);
        if (m_shm.shmid < 0) {
            return;
        }
        m_shm.shmaddr = m_image->data = static_cast<char*>(shmat(m_shm.shmid, nullptr, 0));
        // Marked for removal at once: the segment disappears with the last detach, even if
        // the process dies.
        shmctl(m_shm.shmid, IPC_RMID, nullptr);
        if (m_shm.shmaddr == reinterpret_cast<char*>(-1)) {
            m_image->data = nullptr;
            return;
        }
        m_shm.readOnly = False;
        m_shmAttached = XShmAttach(m_display, &m_shm);
        XSync(m_display, False);
    }

    /// 32-bit little-endian B, G, R, X pixels to packed B, G, R.
    void convert(const XImage& image) {
        uint8_t* out = m_frame.data();
        for (int y = 0; y < m_height; ++y) {
            const uint8_t* in = reinterpret_cast<const uint8_t*>(image.data) +
                                static_cast<size_t>(y) * image.bytes_per_line;
            for (int x = 0; x < m_width; ++x, in += 4, out += 3) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
            }
        }
    }

    Display* m_display = nullptr;
    Window m_root = 0;
    int m_left = 0;
    int m_top = 0;
    int m_width = 0;
    int m_height = 0;
    XImage* m_image = nullptr;
    XShmSegmentInfo m_shm{};
    bool m_shmAttached = false;
    std::vector<uint8_t> m_frame;
};

class X11ScreenStream final : public Stream {
public:
    X11ScreenStream(std::unique_ptr<ScreenGrabber> grabber, int fps, FrameSink sink)
        : m_grabber(std::move(grabber)),
          m_sink(std::move(sink)),
          m_thread("avengine-x11-screen", fps, [this] {
              RawFrame frame;
              if (!m_grabber->grab(frame)) {
                  return false;
              }
              m_sink(frame);
              return true;
          }) {}

private:
    std::unique_ptr<ScreenGrabber> m_grabber;
    FrameSink m_sink;
    PacedThread m_thread;
};

/// The X11 desktop, listed while a display can be opened.
class X11ScreenBackend final : public Backend {
public:
    const char* name() const override { return "x11-screen"; }
    bool providesAudio() const override { return false; }

    std::vector<DeviceEntry> enumerate() override {
        const char* name = std::getenv("DISPLAY");
        if (!name || !*name) {
            return {};
        }
        Display* display = openDisplay();
        if (!display) {
            return {};
        }
        XCloseDisplay(display);
        return {DeviceEntry{kDeviceTypeLocalScreenVideo, std::string("X11 display ") + name,
                            DeviceKind::Screen}};
    }

    int open(const DeviceEntry& device, const CaptureSettings& settings, FrameSink sink,
             std::unique_ptr<Stream>& stream) override {
        if (device.kind != DeviceKind::Screen) {
            return kErrDeviceNotFound;
        }
        auto grabber = std::make_unique<ScreenGrabber>();
        if (!grabber->init(settings)) {
            return kErrDeviceFailed;
        }
        stream =
            std::make_unique<X11ScreenStream>(std::move(grabber), settings.fps, std::move(sink));
        return kOk;
    }
};

}  // namespace

std::unique_ptr<Backend> createX11ScreenBackend(const BackendOptions&) {
    // Listing runs on the caller's thread while capture threads use their own connections; Xlib
    // is only safe across threads once told so, before its first call.
    XInitThreads();
    return std::make_unique<X11ScreenBackend>();
}

}  // namespace avengine::devices
