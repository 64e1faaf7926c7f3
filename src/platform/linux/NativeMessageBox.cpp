#include <QMessageBox>

#include "platform/MessageBoxBackend.h"

namespace platform {

// A widgets message box needs a QApplication, which is why the client runs one rather than a
// QGuiApplication.
void showNativeMessageBox(const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok);
    box.exec();
}

}  // namespace platform
