/*
 * Converts both Qt strings to std::wstring and hands them to the wide-character message box.
 */
#include "platform/MessageBoxBackend.h"
#include "platform/win/WideMessageBox.h"

namespace platform {

void showNativeMessageBox(const QString& text, const QString& title) {
    showWideMessageBox(text.toStdWString(), title.toStdWString());
}

}  // namespace platform
