#include "platform/win/WideMessageBox.h"

#include <windows.h>

namespace platform {

int showWideMessageBox(const std::wstring& text, const std::wstring& title) {
    // Without an owner window only MB_TASKMODAL makes the box modal: the client's own windows
    // stay disabled until the teacher has read it.
    return MessageBoxW(nullptr, text.c_str(), title.c_str(),
                       MB_OK | MB_TASKMODAL | MB_SETFOREGROUND);
}

}  // namespace platform
