#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QString>

class QNetworkAccessManager;

/// Downloads a newer client and hands it over to the updater (QML context property
/// "update_opt"). One instance lives for the whole process, created before the Qt application;
/// it is used on the GUI thread only, driven by the network layer's queued signals.
///
/// The archive is code that will run, so it is only stored and handed over when the transfer
/// ended without a network error and with a 2xx status, is not empty, and hashes to the SHA-256
/// that the platform's version record gives for it ("archiveSha256", set through
/// setArchiveSha256 before the download). Anything else is refused with download_fail(-1).
/// Once accepted, the archive is stored in the current directory and the updater is started
/// detached as
///   <application dir>/vantrel-update ARCHIVE CLIENT INSTALL_DIR PID SHA256
/// (see tools/updater/README.md); when it has started, the application's event loop ends.
class MDownload : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString archiveSha256 READ archiveSha256 WRITE setArchiveSha256)
public:
    /// `updaterPath` replaces the updater next to the executable; tests point it at a stand-in
    /// so that no test ever starts a real update. Empty means the installed updater.
    explicit MDownload(QObject* parent = nullptr, QString updaterPath = QString());

    QString archiveSha256() const { return m_archiveSha256; }

signals:
    /// Bytes received so far and expected in total (-1 when the server did not say).
    void download_progess(qlonglong read, qlonglong total);
    /// The network error code, or -1 when the archive was refused, could not be stored or the
    /// updater could not be started.
    void download_fail(int ecode);

public slots:
    void httpFinished();
    /// Nothing to do: the data is collected on each progress report.
    void httpReadyRead();
    void updateDataReadProgress(qlonglong bytesRead, qlonglong totalBytes);
    void slotError(QNetworkReply::NetworkError code);
    /// Starts downloading the archive at `download_url`; ignored while a download runs.
    void startDownload(QString download_url);

public:
    /// The expected SHA-256 of the archive, 64 hexadecimal digits, from the version record.
    Q_INVOKABLE void setArchiveSha256(const QString& sha256Hex);

private:
    /// Checks, stores and hands over the received archive; false (nothing started) on refusal.
    bool storeAndHandOver(QNetworkReply* finished);
    QString updaterPath() const;

    // Named as the update's data model names them; made by the first download.
    QNetworkAccessManager* manager = nullptr;  // owned through the QObject parent
    QNetworkReply* reply = nullptr;            // the running download, owned by `manager`
    QByteArray buffer;                         // the archive's bytes as received

    QString m_archiveSha256;
    QString m_updaterPath;
};
