/*
 * Builds the share addresses from the configured hosts and ids, percent-encoding each value so it
 * stays one query field.
 */
#include "controller/ShareLinks.h"

#include <QUrl>

namespace {
// toPercentEncoding returns ASCII only, so reading it as Latin-1 loses nothing.
QString encoded(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }
QString encoded(const std::string& text) { return encoded(QString::fromStdString(text)); }
}  // namespace

QString ShareLinks::liveLink() const {
    return QStringLiteral("http://") + QString::fromStdString(webHost) +
           QStringLiteral("/share-live.html?params=") + encoded(liveId) + QLatin1Char(',') +
           encoded(userId);
}

QString ShareLinks::qqShareUrl() const {
    // The whole live link is encoded once more as a single url value, so its own '?', ',' and '&'
    // cannot split the QQ address's query.
    return QString::fromStdString(qqShareBase) + QStringLiteral("widget/shareqq/index.html?url=") +
           encoded(liveLink()) + QStringLiteral("&title=") + encoded(QStringLiteral("Vantrel直播"));
}

QString ShareLinks::weiboShareUrl(const QString& nickName) const {
    // The nickname and link are placed in the text before the whole text is encoded as the title
    // value.
    const QString text = QStringLiteral("Vantrel直播每一秒,世界都因K线而改变!我正在Vantrel收看直播,") +
                         nickName + QStringLiteral("讲的很精彩!") + liveLink();
    return QString::fromStdString(weiboShareBase) + QStringLiteral("share/share.php?title=") +
           encoded(text);
}
