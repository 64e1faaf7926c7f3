#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Backend.h"
#include "BgrCanvas.h"
#include "CaptureSourceIds.h"
#include "PacedThread.h"
#include "ThumbnailScaler.h"
#include "avengine/AVError.h"

// What the desktop backends share over their own picture types. A picture type shows one capture
// target; it has setTarget(), setExcludedWindows(), target(), take(BgrCanvas&) giving a
// Picture::Result (Taken, Empty, WindowGone or Failed) and monitorOfLostWindow().

namespace avengine::devices {

/// The capture thread of a desktop capture and the target it shows. The target and the
/// excluded windows are handed over under the mutex and taken up by the thread before its next
/// picture; the picture itself is used by the capture thread only.
template <typename Picture>
class ScreenPictureStream : public ScreenStream {
public:
    /// `pictureArgs` make the picture, which must not outlive them.
    template <typename... PictureArgs>
    ScreenPictureStream(const char* threadName, const ScreenCaptureSettings& settings,
                        FrameSink sink, TargetLostSink lost, PictureArgs&&... pictureArgs)
        : m_picture(std::forward<PictureArgs>(pictureArgs)...),
          m_sink(std::move(sink)),
          m_lost(std::move(lost)),
          m_target(settings.target),
          m_excluded(settings.excludedWindows),
          m_thread(threadName, settings.fps, [this] { return tick(); }) {}

    void setTarget(const AVCaptureTarget& target) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_target = target;
        ++m_generation;
    }

    void setExcludedWindows(const std::vector<uint64_t>& windows) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_excluded = windows;
        ++m_generation;
    }

private:
    bool tick() {
        uint64_t generation = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            generation = m_generation;
            if (generation != m_takenGeneration) {
                m_picture.setExcludedWindows(m_excluded);
                m_picture.setTarget(m_target);
                m_takenGeneration = generation;
            }
        }
        switch (m_picture.take(m_canvas)) {
            case Picture::Result::Taken: {
                RawFrame frame{m_canvas.width(), m_canvas.height(), m_canvas.data(),
                               static_cast<uint32_t>(m_canvas.byteSize())};
                m_sink(frame);
                return true;
            }
            case Picture::Result::WindowGone:
                windowGone(generation);
                return true;
            case Picture::Result::Empty:
                return true;
            case Picture::Result::Failed:
                return false;
        }
        return false;
    }

    /// Goes on with the monitor the window was on, unless another target was chosen
    /// meanwhile (the window's loss then no longer matters); the next picture shows it.
    void windowGone(uint64_t generation) {
        const AVCaptureTarget lost = m_picture.target();
        const AVCaptureTarget replacement = m_picture.monitorOfLostWindow();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_generation != generation) {
                return;
            }
            m_target = replacement;
            ++m_generation;
        }
        m_lost(lost, replacement);
    }

    Picture m_picture;
    BgrCanvas m_canvas;
    const FrameSink m_sink;
    const TargetLostSink m_lost;
    std::mutex m_mutex;
    AVCaptureTarget m_target;
    std::vector<uint64_t> m_excluded;
    /// Counts the changes of target and excluded windows; the thread compares it with the
    /// generation it took up last.
    uint64_t m_generation = 1;
    uint64_t m_takenGeneration = 0;
    /// Declared last: started once everything it uses exists, stopped first.
    PacedThread m_thread;
};

/// The target a source id names, for a single picture. False when the id names neither a
/// monitor nor a window, or `monitorExists(name)` / `windowExists(number)` deny it.
template <typename MonitorExists, typename WindowExists>
bool targetOfSourceId(const std::string& sourceId, MonitorExists monitorExists,
                      WindowExists windowExists, AVCaptureTarget& target) {
    std::string name;
    uint64_t window = 0;
    if (parseMonitorSourceId(sourceId, name)) {
        if (!monitorExists(name)) {
            return false;
        }
        target.kind = AVCaptureTarget::Monitor;
    } else if (parseWindowSourceId(sourceId, window) && windowExists(window)) {
        target.kind = AVCaptureTarget::Window;
    } else {
        return false;
    }
    target.sourceId = sourceId;
    return true;
}

/// One picture of `target` in `picture`, scaled to fit maxWidth × maxHeight; an AVError code.
template <typename Picture>
int takeThumbnail(Picture& picture, const AVCaptureTarget& target,
                  const std::vector<uint64_t>& excludedWindows, int maxWidth, int maxHeight,
                  std::vector<uint8_t>& bgr, int& width, int& height) {
    picture.setExcludedWindows(excludedWindows);
    picture.setTarget(target);
    BgrCanvas canvas;
    switch (picture.take(canvas)) {
        case Picture::Result::Taken:
            scaleToFit(canvas, maxWidth, maxHeight, bgr, width, height);
            return kOk;
        case Picture::Result::WindowGone:
            return kErrDeviceNotFound;
        default:
            return kErrDeviceFailed;
    }
}

/// The capture source of a monitor: a type with name, rect and primary.
template <typename MonitorInfo>
AVCaptureSource monitorCaptureSource(const MonitorInfo& monitor) {
    AVCaptureSource source;
    source.kind = AVCaptureSource::Monitor;
    source.id = monitorSourceId(monitor.name);
    source.title = monitor.name;
    source.left = monitor.rect.left;
    source.top = monitor.rect.top;
    source.width = monitor.rect.width;
    source.height = monitor.rect.height;
    source.primary = monitor.primary;
    return source;
}

/// The capture source of window `number`: a type with title, application and rect.
template <typename WindowInfo>
AVCaptureSource windowCaptureSource(uint64_t number, const WindowInfo& window) {
    AVCaptureSource source;
    source.kind = AVCaptureSource::Window;
    source.id = windowSourceId(number);
    source.title = window.title;
    source.application = window.application;
    source.left = window.rect.left;
    source.top = window.rect.top;
    source.width = window.rect.width;
    source.height = window.rect.height;
    return source;
}

}  // namespace avengine::devices
