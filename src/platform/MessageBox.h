#pragma once

#include <QString>
#include <functional>

namespace platform {

/// Shows a modal message box with `text` and one OK button and returns when it is dismissed.
/// GUI thread only. The texts are the fixed ones the teacher must see.
void showMessageBox(const QString& text, const QString& title = QString());

/// Replaces the real box, so that tests record what the teacher would have seen instead of
/// blocking on a dialog. An empty function restores the real box.
using MessageBoxRecorder = std::function<void(const QString& title, const QString& text)>;
void setMessageBoxRecorder(MessageBoxRecorder recorder);

}  // namespace platform
