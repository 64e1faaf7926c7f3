#include "update/UpdateArchive.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace update_archive {

namespace {

constexpr char kFallbackName[] = "vantrel_pc.zip";
// The longest name most file systems accept, in bytes.
constexpr int kMaxNameBytes = 255;

}  // namespace

QString storedFileName(const QUrl& address) {
    // The decoded path, so that an encoded "%2e%2e" or "%2f" is judged as what it stands for.
    QString name = address.path(QUrl::FullyDecoded);
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    name = name.mid(name.lastIndexOf(QLatin1Char('\\')) + 1);
    name.remove(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f]")));
    while (name.startsWith(QLatin1Char('.'))) {
        name.remove(0, 1);
    }
    if (!name.contains(QLatin1Char('.')) || name.toUtf8().size() > kMaxNameBytes) {
        return QString::fromLatin1(kFallbackName);
    }
    return name;
}

QString sha256Hex(const QByteArray& archive) {
    return QString::fromLatin1(
        QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex());
}

bool sha256Matches(const QByteArray& archive, const QString& expectedSha256Hex) {
    static const QRegularExpression kDigest(QStringLiteral("^[0-9a-fA-F]{64}$"));
    const QString expected = expectedSha256Hex.trimmed();
    if (!kDigest.match(expected).hasMatch()) {
        return false;
    }
    return sha256Hex(archive).compare(expected, Qt::CaseInsensitive) == 0;
}

}  // namespace update_archive
