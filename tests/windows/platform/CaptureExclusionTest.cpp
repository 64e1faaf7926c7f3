/*
 * Checks that excludeFromScreenCapture refuses a null handle. Given a real window, it must leave
 * that window with the exclude-from-capture affinity. The test skips only where the system takes
 * no display affinity at all.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>

#include "platform/CaptureExclusion.h"

namespace {

TEST(CaptureExclusion, RefusesSomethingThatIsNoWindow) {
    EXPECT_FALSE(platform::excludeFromScreenCapture(0));
}

TEST(CaptureExclusion, KeepsAWindowOfTheProgramOutOfCaptures) {
    HWND window = CreateWindowExW(0, L"STATIC", L"chat", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                  200, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr) << "no window: is DISPLAY set to a running X server?";
    // Clearing the error first means the value read after the call is that call's own.
    SetLastError(0);
    const bool excluded =
        platform::excludeFromScreenCapture(reinterpret_cast<std::uintptr_t>(window));
    // The error is read before the next calls can overwrite it.
    const DWORD error = GetLastError();
    DWORD affinity = 0;
    const bool read = GetWindowDisplayAffinity(window, &affinity) != FALSE;
    // Whether the system takes any display affinity at all (WDA_MONITOR exists since Windows 7).
    const bool anyAffinity = SetWindowDisplayAffinity(window, 0x01) != FALSE;
    const DWORD anyError = GetLastError();
    // The window is destroyed before any assertion, so a failed one cannot leave it behind.
    DestroyWindow(window);
    // The test skips only when both calls failed. If the system takes an affinity but the
    // exclusion failed, the test fails.
    if (!excluded && !anyAffinity) {
        GTEST_SKIP() << "this system takes no display affinity at all (Wine: error " << anyError
                     << "), so no window can be kept out of captures";
    }
    ASSERT_TRUE(excluded) << "error " << error;
    ASSERT_TRUE(read);
    EXPECT_EQ(affinity, 0x11u) << "WDA_EXCLUDEFROMCAPTURE";
}

}  // namespace
