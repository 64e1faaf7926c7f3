#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "avengine/VideoFrame.h"

namespace avtest {

/// A picture and where its top left corner lies on the desktop.
struct Shot {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgr;
};

/// A device's preview frames as they come: counts them, keeps the latest and checks that each
/// is an upright BGR24 picture of the expected source. onFrame runs on the device's thread; the
/// other calls from the test's. The wait limits only keep a broken capture from hanging the run.
class PreviewFrames {
public:
    explicit PreviewFrames(int expectedSourceType);

    /// The preview callback; `data` is the PreviewFrames.
    static void onFrame(const avengine::VideoFrame* frame, void* data);

    /// A picture begun after this call (the second from now), placed at left, top; empty when
    /// none comes.
    Shot next(int left, int top);
    /// Waits until `frames` more have come; false when they did not.
    bool waitForMore(int frames);
    int malformed();

private:
    const int m_expectedSourceType;
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    int m_count = 0;
    int m_malformed = 0;
    Shot m_latest;
};

}  // namespace avtest
