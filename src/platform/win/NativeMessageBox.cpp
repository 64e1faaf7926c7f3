#include <windows.h>

#include "platform/MessageBoxBackend.h"

namespace platform {

void showNativeMessageBox(const QString& text, const QString& title) {
    MessageBoxW(nullptr, reinterpret_cast<LPCWSTR>(text.utf16()),
                reinterpret_cast<LPCWSTR>(title.utf16()), MB_OK);
}

}  // namespace platform
