/*
 * Converts UTF-8 to GBK bytes with Qt's codec, falling back to Latin-1 bytes when Qt has no GBK
 * codec.
 */
#include "webapi/CodePage936.h"

#include <QString>
#include <QTextCodec>

std::string toCodePage936(const std::string& utf8) {
    QTextCodec* codec = QTextCodec::codecForName("GBK");
    const QString text = QString::fromStdString(utf8);
    const QByteArray bytes = codec != nullptr ? codec->fromUnicode(text) : text.toLatin1();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}
