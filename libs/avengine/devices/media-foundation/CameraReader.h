#pragma once

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "Backend.h"

namespace avengine::devices {

/// One camera read through Media Foundation on a thread of its own (`avengine-mf-camera`): a
/// source reader on the device, at the native format of the requested size (the first when
/// none matches or none is asked for), converted by the reader to 32-bit RGB and here to
/// BGR24, at the rate the camera delivers.
///
/// The thread opens the device (COM, Media Foundation) and the open waits for it to say whether
/// that worked. The destructor sets the stop flag and joins the thread, which stops after the
/// sample it is waiting for (one frame interval at most) and releases the reader: no sink call
/// runs or follows once it has returned.
class CameraReader final : public Stream {
public:
    /// Null with `error` (kErrDeviceFailed, or kErrDeviceBusy when another program holds the
    /// camera) and `failure` saying why, when the camera cannot be read.
    static std::unique_ptr<CameraReader> open(const std::wstring& symbolicLink,
                                              const CaptureSettings& settings, FrameSink sink,
                                              int& error, std::string& failure);
    ~CameraReader() override;

    CameraReader(const CameraReader&) = delete;
    CameraReader& operator=(const CameraReader&) = delete;

private:
    struct Opening {
        int error = 0;
        std::string failure;
    };

    CameraReader(std::wstring symbolicLink, const CaptureSettings& settings, FrameSink sink);
    void run();

    const std::wstring m_symbolicLink;
    const CaptureSettings m_settings;
    const FrameSink m_sink;
    std::atomic<bool> m_stopping{false};
    std::promise<Opening> m_opened;
    std::thread m_thread;
};

}  // namespace avengine::devices
