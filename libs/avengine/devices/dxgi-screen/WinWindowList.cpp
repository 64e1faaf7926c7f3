/*
 * Lists the top-level windows a user could share and finds where a window lies now. EnumWindows
 * hands each window to collectWindow, which filters it, reads its title and rectangle through
 * desktopWindowRect, and names its program through applicationOf. The list comes back in the order
 * EnumWindows gives.
 */
#include "WinWindowList.h"

#include "WideText.h"
#include "WinMonitorList.h"

namespace avengine::devices {
namespace {

std::string applicationOf(HWND window) {
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    // When the process cannot be opened, for example when access is refused, the program name
    // stays empty.
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process) {
        return {};
    }
    wchar_t path[MAX_PATH] = {};
    // Goes in as the buffer size in characters and comes back as the length written.
    DWORD length = MAX_PATH;
    const BOOL named = QueryFullProcessImageNameW(process, 0, path, &length);
    // The handle is closed before the result is checked, so it is released on both paths.
    CloseHandle(process);
    if (!named) {
        return {};
    }
    std::string name = utf8FromWide(path);
    const size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos) {
        name.erase(0, slash + 1);
    }
    const size_t dot = name.rfind('.');
    // The dot > 0 test keeps a name that only starts with a dot from being erased to nothing. For
    // example, "C:\Apps\notepad.exe" becomes "notepad", and "tool" with no dot stays whole.
    if (dot != std::string::npos && dot > 0) {
        name.erase(dot);
    }
    return name;
}

BOOL CALLBACK collectWindow(HWND handle, LPARAM context) {
    // Skips windows that are hidden, minimised, owned by another window or marked as tool windows.
    // Returning TRUE on every path lets the enumeration reach every window.
    if (!IsWindowVisible(handle) || IsIconic(handle) || GetWindow(handle, GW_OWNER) ||
        (GetWindowLongPtrW(handle, GWL_EXSTYLE) & WS_EX_TOOLWINDOW)) {
        return TRUE;
    }
    wchar_t title[512] = {};
    // Titles are cut at 511 characters. Untitled windows are left out.
    if (GetWindowTextW(handle, title, 512) <= 0) {
        return TRUE;
    }
    DesktopWindow window;
    if (!desktopWindowRect(handle, window.rect) || window.rect.empty()) {
        return TRUE;
    }
    window.handle = handle;
    window.title = utf8FromWide(title);
    window.application = applicationOf(handle);
    reinterpret_cast<std::vector<DesktopWindow>*>(context)->push_back(std::move(window));
    return TRUE;
}

}  // namespace

std::vector<DesktopWindow> listDesktopWindows() {
    // EnumWindows goes through the top-level windows in their stacking order, topmost first.
    std::vector<DesktopWindow> windows;
    EnumWindows(collectWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

bool desktopWindowRect(HWND window, PixelRect& rect) {
    RECT bounds{};
    // IsWindow is checked first, so a closed handle gives false and `rect` is left as it was.
    if (!IsWindow(window) || IsIconic(window) || !GetWindowRect(window, &bounds)) {
        return false;
    }
    rect = {bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top};
    return true;
}

}  // namespace avengine::devices
