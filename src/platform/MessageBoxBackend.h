#pragma once

#include <QString>

namespace platform {

/// The operating system's modal message box; reached only through showMessageBox.
void showNativeMessageBox(const QString& text, const QString& title);

}  // namespace platform
