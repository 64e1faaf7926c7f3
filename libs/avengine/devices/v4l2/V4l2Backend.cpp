/*
 * Provides V4L2 cameras: enumerate lists /dev/video* nodes that report both capture and streaming,
 * open strips the id prefix and runs startCapture, which sets the format, requests, maps and
 * queues buffers and starts streaming, then passes the descriptor and mappings to V4l2Stream,
 * which owns them from then on. The stream's thread dequeues each filled buffer, converts YUYV to
 * packed BGR into one reused frame, passes it to the sink and queues the buffer again. watch
 * reports nodes named video* appearing or going under /dev.
 */
#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <dirent.h>
#include <algorithm>
#include <cerrno>
#include <thread>
#include <vector>

#include "Backend.h"
#include "CaptureError.h"
#include "CrashReport.h"
#include "FolderWatch.h"
#include "avengine/AVError.h"

namespace avengine::devices {
namespace {

constexpr char kPrefix[] = "v4l2:";

// Retries calls interrupted by a signal; any other failure returns -1 with errno set.
int xioctl(int fd, unsigned long request, void* argument) {
    int result;
    do {
        result = ioctl(fd, request, argument);
    } while (result < 0 && errno == EINTR);
    return result;
}

uint8_t clamp(int value) {
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

/// YUYV 4:2:2 to packed BGR (BT.601, studio range).
void yuyvToBgr(const uint8_t* in, int width, int height, uint8_t* out) {
    // Each 4-byte group Y0 U Y1 V yields two pixels sharing U and V, so there are width * height /
    // 2 groups.
    for (int i = 0; i < width * height / 2; ++i, in += 4, out += 6) {
        const int u = in[1] - 128;
        const int v = in[3] - 128;
        for (int k = 0; k < 2; ++k) {
            // Fixed point with 8 fraction bits. Studio white Y = 235 with U = V = 128 gives (219 *
            // 298 + 128) >> 8 = 255; Y = 16 gives 0.
            const int y = (in[k * 2] - 16) * 298;
            out[k * 3 + 0] = clamp((y + 516 * u + 128) >> 8);
            out[k * 3 + 1] = clamp((y - 100 * u - 208 * v + 128) >> 8);
            out[k * 3 + 2] = clamp((y + 409 * v + 128) >> 8);
        }
    }
}

/// Memory-mapped streaming from one camera. The thread waits in poll() on the device and on
/// an eventfd; the destructor writes the eventfd, joins and then unmaps and closes.
class V4l2Stream final : public Stream {
public:
    V4l2Stream(int fd, int width, int height, std::vector<std::pair<void*, size_t>> buffers,
               FrameSink sink)
        : m_fd(fd),
          m_stopFd(eventfd(0, EFD_CLOEXEC)),
          m_width(width),
          m_height(height),
          m_buffers(std::move(buffers)),
          m_frame(static_cast<size_t>(width) * height * 3),
          m_sink(std::move(sink)),
          m_thread([this] { run(); }) {}

    ~V4l2Stream() override {
        const uint64_t one = 1;
        // The increment makes the eventfd readable, which ends the thread's poll.
        if (write(m_stopFd, &one, sizeof one) < 0) {
            // The eventfd cannot fail to take one increment; nothing to recover.
        }
        // Joining before STREAMOFF and munmap means the thread never reads a buffer that is being
        // unmapped.
        m_thread.join();
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        xioctl(m_fd, VIDIOC_STREAMOFF, &type);
        for (auto& [address, length] : m_buffers) {
            munmap(address, length);
        }
        close(m_stopFd);
        close(m_fd);
    }

private:
    void run() {
        runGuarded("avengine-v4l2", [this] {
            pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
            for (;;) {
                // No timeout: the thread waits only for a frame or for the stop.
                if (poll(fds, 2, -1) < 0) {
                    if (errno == EINTR) {
                        continue;
                    }
                    return;
                }
                // A stop wins even when a frame is also ready.
                if (fds[1].revents) {
                    return;
                }
                // Error or hang-up, as when the camera is unplugged, ends the thread; the stream
                // itself stays until destroyed.
                if (fds[0].revents & (POLLERR | POLLHUP)) {
                    return;
                }
                v4l2_buffer buffer{};
                buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
                buffer.memory = V4L2_MEMORY_MMAP;
                if (xioctl(m_fd, VIDIOC_DQBUF, &buffer) < 0) {
                    // The descriptor is non-blocking, so a wake-up without a filled buffer reports
                    // EAGAIN and is ignored.
                    if (errno == EAGAIN) {
                        continue;
                    }
                    return;
                }
                // YUYV takes 2 bytes per pixel; a shorter buffer is skipped but still queued again
                // below.
                const size_t needed = static_cast<size_t>(m_width) * m_height * 2;
                if (buffer.bytesused >= needed) {
                    yuyvToBgr(static_cast<const uint8_t*>(m_buffers[buffer.index].first), m_width,
                              m_height, m_frame.data());
                    RawFrame frame{m_width, m_height, m_frame.data(),
                                   static_cast<uint32_t>(m_frame.size())};
                    m_sink(frame);
                }
                // Without queueing the buffer again the driver would run out of buffers to fill; a
                // failure here ends the thread.
                if (xioctl(m_fd, VIDIOC_QBUF, &buffer) < 0) {
                    return;
                }
            }
        });
    }

    const int m_fd;
    const int m_stopFd;
    const int m_width;
    const int m_height;
    std::vector<std::pair<void*, size_t>> m_buffers;
    std::vector<uint8_t> m_frame;
    FrameSink m_sink;
    std::thread m_thread;
};

/// Closes a descriptor without losing the errno of the failure that made us give it up.
int closeAfterFailure(int fd) {
    // Saved first because close may overwrite errno.
    const int error = errno;
    close(fd);
    return captureErrorCode(error);
}

/// Sets up YUYV capture with four mapped buffers; returns 0 and the open descriptor in fd, or
/// the AVError for the failure (kErrDeviceBusy when another program holds the camera).
int startCapture(const std::string& path, int& width, int& height, int fps,
                 std::vector<std::pair<void*, size_t>>& buffers, int& fd) {
    // Non-blocking so that VIDIOC_DQBUF returns EAGAIN instead of blocking the poll loop.
    fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return captureErrorCode(errno);
    }
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = static_cast<uint32_t>(width);
    format.fmt.pix.height = static_cast<uint32_t>(height);
    format.fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
    format.fmt.pix.field = V4L2_FIELD_NONE;
    if (xioctl(fd, VIDIOC_S_FMT, &format) < 0) {
        return closeAfterFailure(fd);
    }
    // The driver may substitute a format it supports; only YUYV can be converted.
    if (format.fmt.pix.pixelformat != V4L2_PIX_FMT_YUYV) {
        close(fd);
        return kErrDeviceFailed;
    }
    v4l2_requestbuffers request{};
    request.count = 4;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (xioctl(fd, VIDIOC_REQBUFS, &request) < 0) {
        return closeAfterFailure(fd);
    }
    // Fewer than two buffers are treated as a failure.
    if (request.count < 2) {
        close(fd);
        return kErrDeviceFailed;
    }
    // The driver may have adjusted the size; writing it back makes the caller size its frame to
    // what the camera delivers.
    width = static_cast<int>(format.fmt.pix.width);
    height = static_cast<int>(format.fmt.pix.height);
    v4l2_streamparm rate{};
    rate.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // A frame period of 1/fps seconds; open passes a positive fps.
    rate.parm.capture.timeperframe = {1, static_cast<uint32_t>(fps)};
    xioctl(fd, VIDIOC_S_PARM, &rate);  // a camera without rate control keeps its own
    bool ok = true;
    // Stops at the first failure; buffers keeps every mapping made so far so the cleanup below can
    // undo them.
    for (uint32_t i = 0; i < request.count && ok; ++i) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = i;
        ok = xioctl(fd, VIDIOC_QUERYBUF, &buffer) == 0;
        if (ok) {
            void* address = mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd,
                                 buffer.m.offset);
            ok = address != MAP_FAILED;
            if (ok) {
                buffers.emplace_back(address, buffer.length);
                ok = xioctl(fd, VIDIOC_QBUF, &buffer) == 0;
            }
        }
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (!ok || xioctl(fd, VIDIOC_STREAMON, &type) < 0) {
        // errno of whichever call failed last, QUERYBUF, mmap, QBUF or STREAMON, decides between
        // busy and failed.
        const int error = errno;
        for (auto& [address, length] : buffers) {
            munmap(address, length);
        }
        buffers.clear();
        close(fd);
        return captureErrorCode(error);
    }
    return kOk;
}

/// Video capture devices under /dev/video*.
class V4l2Backend final : public Backend {
public:
    const char* name() const override { return "v4l2"; }
    bool providesAudio() const override { return false; }

    std::vector<DeviceEntry> enumerate() override {
        std::vector<DeviceEntry> entries;
        DIR* directory = opendir("/dev");
        if (!directory) {
            return entries;
        }
        std::vector<std::string> paths;
        while (dirent* item = readdir(directory)) {
            // rfind at position 0 is a starts-with test.
            if (std::string(item->d_name).rfind("video", 0) == 0) {
                paths.push_back(std::string("/dev/") + item->d_name);
            }
        }
        closedir(directory);
        // Sorted so the listing order is stable, for example video0 before video1.
        std::sort(paths.begin(), paths.end());
        for (const std::string& path : paths) {
            // The global open, not this class's open.
            const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) {
                continue;
            }
            v4l2_capability capability{};
            if (xioctl(fd, VIDIOC_QUERYCAP, &capability) == 0) {
                // When the driver reports per-node caps, device_caps describes this node rather
                // than the whole device.
                const uint32_t caps = capability.capabilities & V4L2_CAP_DEVICE_CAPS
                                          ? capability.device_caps
                                          : capability.capabilities;
                if ((caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING)) {
                    // The id is the prefix plus the node path, for example "v4l2:/dev/video0";
                    // open strips the prefix again.
                    entries.push_back(DeviceEntry{kPrefix + path,
                                                  reinterpret_cast<const char*>(capability.card),
                                                  DeviceKind::Camera});
                }
            }
            close(fd);
        }
        return entries;
    }

    int open(const DeviceEntry& device, const CaptureSettings& settings, FrameSink sink,
             std::unique_ptr<Stream>& stream) override {
        const std::string prefix = kPrefix;
        if (device.id.compare(0, prefix.size(), prefix) != 0) {
            return kErrDeviceNotFound;
        }
        // Defaults: 640 x 480 and 15 frames per second when the settings leave them at zero or
        // below.
        int width = settings.width > 0 ? settings.width : 640;
        int height = settings.height > 0 ? settings.height : 480;
        std::vector<std::pair<void*, size_t>> buffers;
        int fd = -1;
        const int result = startCapture(device.id.substr(prefix.size()), width, height,
                                        settings.fps > 0 ? settings.fps : 15, buffers, fd);
        if (result != kOk) {
            // startCapture has already closed the descriptor and unmapped any buffers on failure.
            return result;
        }
        stream =
            std::make_unique<V4l2Stream>(fd, width, height, std::move(buffers), std::move(sink));
        return kOk;
    }

    /// Cameras come and go as device nodes under /dev.
    std::unique_ptr<Watch> watch(ChangeNotifier notify) override {
        // Only names starting with "video" are passed to the notifier's filter, matching what
        // enumerate lists.
        return watchFolder(
            "/dev", [](const std::string& name) { return name.rfind("video", 0) == 0; },
            std::move(notify));
    }
};

}  // namespace

// The options are not used by this backend.
std::unique_ptr<Backend> createV4l2Backend(const BackendOptions&) {
    return std::make_unique<V4l2Backend>();
}

}  // namespace avengine::devices
