/*
 * Collects recording file names in arrival order and joins them into one summary line; empty
 * batches are ignored without a signal.
 */
#include "controller/RecordingFiles.h"

QString RecordingFiles::summary() const {
    if (m_files.isEmpty()) {
        return QString();
    }
    return QStringLiteral("服务端已保存 %1 个录像文件：%2")
        .arg(m_files.size())
        .arg(m_files.join(QStringLiteral("、")));
}

void RecordingFiles::add(const QStringList& files) {
    if (files.isEmpty()) {
        return;
    }
    m_files << files;
    emit changed();
}
