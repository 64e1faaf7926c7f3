#pragma once

#include <string>

namespace platform {

/// The Windows message box behind showNativeMessageBox, without Qt: `text` and `title` in a box
/// with one OK button that keeps every window of the calling thread disabled while it is shown.
/// Returns what MessageBoxW returns (IDOK when dismissed, 0 when the box could not be shown).
/// GUI thread only; blocks until the box is dismissed.
int showWideMessageBox(const std::wstring& text, const std::wstring& title);

}  // namespace platform
