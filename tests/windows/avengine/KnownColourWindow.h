#pragma once

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace avtest {

/// A borderless topmost window on the desktop whose four quarters have known colours
/// (0xRRGGBB: top left, top right, bottom left, bottom right). Its own thread creates it,
/// paints it and runs its messages; the constructor returns once it has been painted, the
/// destructor closes it and joins the thread.
class KnownColourWindow {
public:
    static constexpr uint32_t kColours[4] = {0xd02020, 0x20c040, 0x2040e0, 0xf0e010};

    KnownColourWindow(int left, int top, int width, int height);
    ~KnownColourWindow();

    KnownColourWindow(const KnownColourWindow&) = delete;
    KnownColourWindow& operator=(const KnownColourWindow&) = delete;

    bool shown() const { return m_window != nullptr; }
    HWND handle() const { return m_window; }
    /// The colour at a point of the window (window coordinates).
    static uint32_t colourAt(int x, int y, int width, int height);

private:
    void run(int left, int top, int width, int height);
    static void paint(HWND window, HDC dc);
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    std::mutex m_mutex;
    std::condition_variable m_ready;
    bool m_started = false;
    HWND m_window = nullptr;
    DWORD m_threadId = 0;
    std::thread m_thread;
};

}  // namespace avtest
