#pragma once

#include <mfapi.h>

namespace avengine::devices {

/// Media Foundation started on the calling thread for the guard's lifetime (each start is
/// matched by a shutdown, so the library's starts do not disturb the client's).
class MediaFoundationStartup {
public:
    MediaFoundationStartup() : m_result(MFStartup(MF_VERSION, MFSTARTUP_LITE)) {}
    ~MediaFoundationStartup() {
        if (SUCCEEDED(m_result)) {
            MFShutdown();
        }
    }

    MediaFoundationStartup(const MediaFoundationStartup&) = delete;
    MediaFoundationStartup& operator=(const MediaFoundationStartup&) = delete;

    /// What MFStartup answered.
    HRESULT result() const { return m_result; }

private:
    const HRESULT m_result;
};

}  // namespace avengine::devices
