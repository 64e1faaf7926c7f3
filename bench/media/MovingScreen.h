#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace mediabench {

/// Keeps the whole root window of an X display changing, ten times a second: bars scrolling
/// across the full width and a bouncing square, so that a screen encoder has real work (an
/// unchanging desktop costs an H.264 encoder almost nothing). One thread of its own with its
/// own X connection, which stays open for the object's lifetime (an X server clears the root
/// window when its last client leaves). The destructor stops the thread (signal, join) and
/// closes the connection.
class MovingScreen {
public:
    /// Throws std::runtime_error when the display cannot be opened.
    explicit MovingScreen(const std::string& display);
    ~MovingScreen();
    MovingScreen(const MovingScreen&) = delete;
    MovingScreen& operator=(const MovingScreen&) = delete;

private:
    void run();
    void paint(int frame);

    void* m_display = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

}  // namespace mediabench
