/*
 * Runs the server program as a child process for a test and talks to its admin routes. start
 * launches the program, reads the first stdout line to learn the chosen port and builds the base
 * URL. putArchive and postAdmin send through adminRequest under admin/ and report the server's
 * success member. The destructor terminates the process and kills it if it has not ended within 10
 * s.
 */
#include "PlatformStandIn.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>

PlatformStandIn::~PlatformStandIn() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
}

bool PlatformStandIn::start(const QString& program) {
    // Stderr passes through to the test output, while stdout stays readable for the port line.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Port 0 lets the program choose a free port.
    m_process.start(program, {QStringLiteral("--port"), QStringLiteral("0")});
    if (!m_process.waitForStarted(10000)) {
        return false;
    }
    // The first line names the port once the socket listens.
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(10000)) {
            return false;
        }
    }
    const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
    const QString prefix = QStringLiteral("listening 127.0.0.1:");
    // Any other first line, such as an error message, fails start and leaves the base URL empty.
    if (!line.startsWith(prefix)) {
        return false;
    }
    m_baseUrl = QStringLiteral("http://127.0.0.1:%1/").arg(line.mid(prefix.size()));
    return true;
}

bool PlatformStandIn::putArchive(const QString& name, const QByteArray& bytes) {
    bool ok = false;
    adminRequest("PUT", QStringLiteral("archives/") + name, bytes, "application/octet-stream", ok);
    return ok;
}

bool PlatformStandIn::postAdmin(const QString& route, const QJsonObject& body) {
    bool ok = false;
    adminRequest("POST", route, QJsonDocument(body).toJson(QJsonDocument::Compact),
                 "application/json", ok);
    return ok;
}

QByteArray PlatformStandIn::adminRequest(const QByteArray& verb, const QString& route,
                                         const QByteArray& body, const QByteArray& contentType,
                                         bool& ok) {
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(m_baseUrl + QStringLiteral("admin/") + route));
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    QBuffer data;
    data.setData(body);
    // The buffer supplies the body and lives until this call returns, after the reply has finished
    // or timed out.
    QNetworkReply* reply = manager.sendCustomRequest(request, verb, &data);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // ok needs a reply within 10 s with no network or HTTP error. The next line further requires a
    // JSON object whose success member is true.
    ok = finished.wait(10000) && reply->error() == QNetworkReply::NoError;
    const QByteArray answer = reply->readAll();
    ok = ok && QJsonDocument::fromJson(answer).object().value(QStringLiteral("success")).toBool();
    delete reply;
    return answer;
}
