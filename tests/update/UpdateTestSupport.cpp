/*
 * waitForFile watches the file's parent directory and re-checks the path on each change of that
 * directory. It stops as soon as the path exists or the deadline passes.
 */
#include "UpdateTestSupport.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSignalSpy>

bool waitForFile(const QString& path, int timeoutMs) {
    QFileSystemWatcher watcher({QFileInfo(path).absolutePath()});
    QSignalSpy changed(&watcher, &QFileSystemWatcher::directoryChanged);
    const QDeadlineTimer deadline(timeoutMs);
    while (!QFileInfo::exists(path)) {
        if (deadline.hasExpired() || !changed.wait(int(deadline.remainingTime()))) {
            return QFileInfo::exists(path);
        }
    }
    return true;
}
