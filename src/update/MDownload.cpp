#include "update/MDownload.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QProcess>
#include <QSaveFile>
#include <utility>

#include "platform/ProgramFiles.h"
#include "update/UpdateArchive.h"

namespace {

constexpr char kUpdaterStem[] = "vantrel-update";
constexpr char kClientStem[] = "vantrel_pc";

void logRefusal(const char* reason) {
    qWarning("update archive refused: %s", reason);
}

}  // namespace

MDownload::MDownload(QObject* parent, QString updaterPath)
    : QObject(parent), m_updaterPath(std::move(updaterPath)) {
    // Error codes travel through the network layer's queued error connection.
    qRegisterMetaType<QNetworkReply::NetworkError>("QNetworkReply::NetworkError");
}

void MDownload::setArchiveSha256(const QString& sha256Hex) {
    m_archiveSha256 = sha256Hex;
}

void MDownload::startDownload(QString download_url) {
    if (reply != nullptr) {
        return;
    }
    if (manager == nullptr) {
        manager = new QNetworkAccessManager(this);
    }
    buffer = QByteArray();
    QNetworkRequest request{QUrl(download_url)};
    // Archives are often served from elsewhere; the digest check keeps a redirect harmless.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    reply = manager->get(request);
    connect(reply, &QNetworkReply::finished, this, &MDownload::httpFinished);
    connect(reply, &QNetworkReply::readyRead, this, &MDownload::httpReadyRead);
    connect(reply, &QNetworkReply::downloadProgress, this, &MDownload::updateDataReadProgress);
    connect(reply, &QNetworkReply::errorOccurred, this, &MDownload::slotError);
}

void MDownload::httpReadyRead() {}

void MDownload::updateDataReadProgress(qlonglong bytesRead, qlonglong totalBytes) {
    if (reply != nullptr) {
        buffer.append(reply->readAll());
    }
    emit download_progess(bytesRead, totalBytes);
}

void MDownload::slotError(QNetworkReply::NetworkError code) {
    emit download_fail(int(code));
}

void MDownload::httpFinished() {
    QNetworkReply* finished = reply;
    reply = nullptr;
    if (finished == nullptr) {
        return;
    }
    finished->deleteLater();
    if (!storeAndHandOver(finished)) {
        emit download_fail(-1);
        return;
    }
    QCoreApplication::exit(0);
}

bool MDownload::storeAndHandOver(QNetworkReply* finished) {
    buffer.append(finished->readAll());
    // An error page is not an archive: a failed transfer is never stored, whatever arrived.
    const int status = finished->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (finished->error() != QNetworkReply::NoError || status < 200 || status > 299) {
        logRefusal("the transfer failed");
        return false;
    }
    if (buffer.isEmpty()) {
        logRefusal("the download is empty");
        return false;
    }
    if (!update_archive::sha256Matches(buffer, m_archiveSha256)) {
        logRefusal("the archive does not match the version record's SHA-256");
        return false;
    }

    const QString name = update_archive::storedFileName(finished->url());
    // Written beside and renamed into place, so an interrupted write never leaves half an archive
    // under the name the updater is given.
    QSaveFile file(QDir::currentPath() + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(buffer) != buffer.size() || !file.commit()) {
        logRefusal("the archive cannot be stored");
        return false;
    }

    const QStringList arguments{
        name, platform::executableFileName(QString::fromLatin1(kClientStem)),
        QCoreApplication::applicationDirPath(), QString::number(QCoreApplication::applicationPid()),
        update_archive::sha256Hex(buffer)};
    if (!QProcess::startDetached(updaterPath(), arguments, QDir::currentPath())) {
        logRefusal("the updater cannot be started");
        return false;
    }
    return true;
}

QString MDownload::updaterPath() const {
    if (!m_updaterPath.isEmpty()) {
        return m_updaterPath;
    }
    // By absolute path only: an updater planted in the working directory or on the search path
    // is never the one started.
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') +
           platform::executableFileName(QString::fromLatin1(kUpdaterStem));
}
