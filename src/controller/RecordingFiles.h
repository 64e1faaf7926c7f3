#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

/// Where the broadcast's recordings went, for the summary at its end (QML context property
/// "recording_files"): the file names the media service reported as each recording stopped.
///
/// GUI thread; add() arrives queued from the session store's record_stopped_back.
class RecordingFiles : public QObject {
    Q_OBJECT
    /// "" until a recording has stopped, then e.g. "服务端已保存 2 个录像文件：a.flv、b.flv".
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
public:
    using QObject::QObject;

    QString summary() const;
    Q_INVOKABLE void add(const QStringList& files);

signals:
    void changed();

private:
    QStringList m_files;
};
