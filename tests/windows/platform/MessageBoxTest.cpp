// The native message box, shown for real on the test's own display and dismissed by a second
// thread that reads what it shows, as the teacher would see it.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>

#include "platform/win/WideMessageBox.h"

namespace {

// The message box's text control, in Windows and in Wine.
constexpr int kTextControl = 0xFFFF;

struct SeenBox {
    bool found = false;
    std::wstring title;
    std::wstring text;
    bool hasOk = false;
    bool hasCancel = false;
    bool ownerEnabled = true;
};

std::wstring windowText(HWND window) {
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

// Finds the dialog the thread `threadId` shows, notes what it shows and presses its OK button.
// After about ten seconds without one it closes every other window of the thread, so that the
// test fails instead of blocking.
SeenBox dismissBoxOf(DWORD threadId, HWND owner) {
    SeenBox seen;
    for (int attempt = 0; attempt < 200 && !seen.found; ++attempt) {
        HWND box = nullptr;
        EnumThreadWindows(
            threadId,
            [](HWND window, LPARAM found) {
                wchar_t className[32] = {};
                GetClassNameW(window, className, 32);
                if (std::wstring(className) == L"#32770" && IsWindowVisible(window)) {
                    *reinterpret_cast<HWND*>(found) = window;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&box));
        if (box == nullptr) {
            Sleep(50);
            continue;
        }
        seen.found = true;
        seen.title = windowText(box);
        seen.text = windowText(GetDlgItem(box, kTextControl));
        seen.hasOk = GetDlgItem(box, IDOK) != nullptr;
        seen.hasCancel = GetDlgItem(box, IDCANCEL) != nullptr;
        seen.ownerEnabled = IsWindowEnabled(owner) != FALSE;
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
    }
    if (!seen.found) {
        EnumThreadWindows(
            threadId,
            [](HWND window, LPARAM keep) {
                if (window != reinterpret_cast<HWND>(keep)) {
                    PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                    PostMessageW(window, WM_CLOSE, 0, 0);
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(owner));
    }
    return seen;
}

TEST(NativeMessageBox, ShowsTheTextWithOneOkButtonAndKeepsTheProgramsWindowsDisabled) {
    // A window of the program, as the client's main window would be.
    HWND owner = CreateWindowExW(0, L"STATIC", L"client", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                 200, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(owner, nullptr) << "no window: is DISPLAY set to a running X server?";

    const std::wstring text = L"直播已结束，请稍后再试。";
    const std::wstring title = L"提示";
    SeenBox seen;
    const DWORD guiThread = GetCurrentThreadId();
    std::thread dismisser([&] { seen = dismissBoxOf(guiThread, owner); });
    const int answer = platform::showWideMessageBox(text, title);
    dismisser.join();
    DestroyWindow(owner);

    ASSERT_TRUE(seen.found) << "no message box appeared";
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(seen.title, title);
    EXPECT_EQ(seen.text, text);
    EXPECT_TRUE(seen.hasOk);
    EXPECT_FALSE(seen.hasCancel);
    EXPECT_FALSE(seen.ownerEnabled) << "the box is not modal to the program's windows";
}

}  // namespace
