/*
 * Puts a four-colour window on the desktop for capture tests and gives the colour expected at any
 * point. A private thread registers the class, creates the window, paints it synchronously and
 * then runs its message loop; the constructor waits on a condition variable until that thread has
 * published the handle and its thread id. The window procedure paints the same quarters for
 * WM_PAINT and WM_PRINTCLIENT. The destructor posts WM_QUIT to that thread and joins it, and the
 * thread destroys the window and unregisters the class.
 */
#include "KnownColourWindow.h"

namespace avtest {
namespace {

constexpr wchar_t kClassName[] = L"AvengineKnownColourWindow";

// COLORREF takes red, green and blue separately; in 0xRRGGBB red is the high byte.
COLORREF colourRef(uint32_t rgb) {
    return RGB((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
}

}  // namespace

// m_thread is the header's last member, so the mutex and flags exist before run starts. On return
// m_window and m_threadId are set; m_window is null when creation failed.
KnownColourWindow::KnownColourWindow(int left, int top, int width, int height)
    : m_thread([this, left, top, width, height] { run(left, top, width, height); }) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_ready.wait(lock, [this] { return m_started; });
}

KnownColourWindow::~KnownColourWindow() {
    // WM_QUIT makes GetMessageW return 0 and ends the loop; with no window the loop never ran and
    // join simply waits for run's end.
    PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
    m_thread.join();
}

uint32_t KnownColourWindow::colourAt(int x, int y, int width, int height) {
    // The bottom half adds 2 and the right half adds 1: for 400 by 300, point 250,200 gives index
    // 3.
    return kColours[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
}

void KnownColourWindow::paint(HWND window, HDC dc) {
    RECT client{};
    GetClientRect(window, &client);
    // The same midpoints colourAt uses, so paint and expectation agree.
    const int halfWidth = client.right / 2;
    const int halfHeight = client.bottom / 2;
    const RECT quarters[4] = {{0, 0, halfWidth, halfHeight},
                              {halfWidth, 0, client.right, halfHeight},
                              {0, halfHeight, halfWidth, client.bottom},
                              {halfWidth, halfHeight, client.right, client.bottom}};
    for (int i = 0; i < 4; ++i) {
        // A brush per quarter, deleted after the fill.
        const HBRUSH brush = CreateSolidBrush(colourRef(kColours[i]));
        FillRect(dc, &quarters[i], brush);
        DeleteObject(brush);
    }
}

LRESULT CALLBACK KnownColourWindow::procedure(HWND window, UINT message, WPARAM wParam,
                                              LPARAM lParam) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT painting;
            paint(window, BeginPaint(window, &painting));
            EndPaint(window, &painting);
            return 0;
        }
        case WM_PRINTCLIENT:
            // What a well-behaved window does for PrintWindow where it draws through messages.
            paint(window, reinterpret_cast<HDC>(wParam));
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

void KnownColourWindow::run(int left, int top, int width, int height) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClassName;
    RegisterClassW(&windowClass);
    MSG message;
    // Makes the thread's message queue, so that the destructor's WM_QUIT finds it.
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    const HWND window =
        CreateWindowExW(WS_EX_TOPMOST, kClassName, L"Known colours", WS_POPUP | WS_VISIBLE, left,
                        top, width, height, nullptr, nullptr, windowClass.hInstance, nullptr);
    // Painted before signalling, so the window is drawn when the constructor returns; GdiFlush
    // pushes out batched GDI calls.
    if (window) {
        UpdateWindow(window);
        GdiFlush();
    }
    {
        // Published under the mutex that the constructor's wait checks.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_window = window;
        m_threadId = GetCurrentThreadId();
        m_started = true;
    }
    m_ready.notify_all();
    while (window && GetMessageW(&message, nullptr, 0, 0) > 0) {
        DispatchMessageW(&message);
    }
    // Destroyed on the thread that created it, before the class is unregistered.
    if (window) {
        DestroyWindow(window);
    }
    UnregisterClassW(kClassName, windowClass.hInstance);
}

}  // namespace avtest
