#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>

/// The platform stand-in, started for one test executable on 127.0.0.1 on a free port with its
/// built-in demo data, and stopped when this object is destroyed. GUI thread only.
class PlatformStandIn {
public:
    PlatformStandIn() = default;
    ~PlatformStandIn();
    PlatformStandIn(const PlatformStandIn&) = delete;
    PlatformStandIn& operator=(const PlatformStandIn&) = delete;

    /// Starts `program`; false when it does not come up.
    bool start(const QString& program);
    /// "http://127.0.0.1:PORT/".
    QString baseUrl() const { return m_baseUrl; }

    /// Uploads an archive under `name` through the admin surface; false on failure.
    bool putArchive(const QString& name, const QByteArray& bytes);
    /// Posts a JSON object to the admin route `route` ("faults", "version"); false on failure.
    bool postAdmin(const QString& route, const QJsonObject& body);

private:
    QByteArray adminRequest(const QByteArray& verb, const QString& route, const QByteArray& body,
                            const QByteArray& contentType, bool& ok);

    QProcess m_process;
    QString m_baseUrl;
};
