/*
 * Converts between wide strings and the locale's byte encoding with Qt's locale codec, going
 * through QString in both directions.
 */
#include "platform/AnsiCodePage.h"

#include <QString>
#include <QTextCodec>

namespace platform {

std::string wideToAnsi(const std::wstring& text) {
    const QByteArray bytes =
        QTextCodec::codecForLocale()->fromUnicode(QString::fromStdWString(text));
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::wstring ansiToWide(const std::string& text) {
    return QTextCodec::codecForLocale()
        ->toUnicode(text.data(), static_cast<int>(text.size()))
        .toStdWString();
}

}  // namespace platform
