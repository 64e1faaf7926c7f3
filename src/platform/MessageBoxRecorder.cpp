/*
 * Sends each message box to the installed recorder when one is set, otherwise to the native box; a
 * function-local static holds the recorder.
 */
#include "platform/MessageBox.h"
#include "platform/MessageBoxBackend.h"

namespace platform {
namespace {
MessageBoxRecorder& recorder() {
    static MessageBoxRecorder installed;
    return installed;
}
}  // namespace

void setMessageBoxRecorder(MessageBoxRecorder newRecorder) {
    recorder() = std::move(newRecorder);
}

void showMessageBox(const QString& text, const QString& title) {
    if (recorder()) {
        recorder()(title, text);
        return;
    }
    showNativeMessageBox(text, title);
}

}  // namespace platform
