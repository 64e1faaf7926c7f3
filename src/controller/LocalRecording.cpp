/*
 * Records each broadcast to a local MP4 while the switch is on, driving the library through the
 * Backend callbacks and reporting failures to the log and to DeviceNotices. broadcastStarted and
 * broadcastEnded mark the live span, and setEnabled starts or stops a recording within it. start
 * and stop call the backend and flip the recording flag. ended arrives later, when the library has
 * finished a file: it collects the file paths for the summary and reports any failure code.
 * m_endsAwaited counts starts whose end is still owed, so a late end of an earlier recording does
 * not clear the flag of a newer one.
 */
#include "controller/LocalRecording.h"

#include <avengine/AVError.h>
#include <QDir>
#include <QStandardPaths>

#include "app/Logging.h"
#include "controller/DeviceNotices.h"

namespace {
constexpr int kLongestTitle = 80;

// Characters that some file system refuses or that would change the path's meaning.
bool unsafeInFileName(QChar c) {
    // Control characters (below 0x20, and DEL) and the listed reserved characters each become an
    // underscore in fileName.
    return c.unicode() < 0x20 || c.unicode() == 0x7f || QStringLiteral("<>:\"/\\|?*").contains(c);
}
}  // namespace

LocalRecording::LocalRecording(Backend backend, Settings settings, DeviceNotices& notices,
                               QObject* parent)
    : QObject(parent),
      m_backend(std::move(backend)),
      m_settings(std::move(settings)),
      m_notices(notices) {}

QString LocalRecording::defaultFolder() {
    QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (videos.isEmpty()) {
        videos = QDir::homePath() + QStringLiteral("/Videos");
    }
    return videos + QStringLiteral("/Vantrel");
}

QString LocalRecording::fileName(const QDateTime& start, const QString& roomTitle) {
    QString title;
    for (const QChar c : roomTitle) {
        title += unsafeInFileName(c) ? QChar('_') : c;
    }
    // simplified() collapses inner runs of whitespace into one blank and trims both ends before
    // the cut; for example, "  Math   Class  " becomes "Math Class".
    title = title.simplified().left(kLongestTitle);
    // Windows drops trailing dots and blanks, and a leading dot hides a file elsewhere.
    while (!title.isEmpty() && (title.front() == '.' || title.front() == ' ')) {
        title.remove(0, 1);
    }
    // The cut at kLongestTitle can leave a blank or a dot at the end again, so this trimming runs
    // after left().
    while (!title.isEmpty() && (title.back() == '.' || title.back() == ' ')) {
        title.chop(1);
    }
    if (title.isEmpty()) {
        title = QStringLiteral("直播");
    }
    return start.toString(QStringLiteral("yyyy-MM-dd HH.mm")) + ' ' + title +
           QStringLiteral(".mp4");
}

void LocalRecording::setEnabled(bool on) {
    if (on == m_settings.enabled) {
        return;
    }
    m_settings.enabled = on;
    // rememberEnabled is optional; when it is not set, the change lasts only for this object.
    if (m_settings.rememberEnabled) {
        m_settings.rememberEnabled(on);
    }
    emit enabledChanged();
    if (!m_live) {
        return;
    }
    if (on) {
        start();
    } else {
        stop();
    }
}

QString LocalRecording::summary() const {
    QStringList lines;
    for (const QString& file : m_files) {
        lines << QDir::toNativeSeparators(file);
    }
    return lines.join('\n');
}

void LocalRecording::broadcastStarted(const QString& roomTitle) {
    m_live = true;
    m_roomTitle = roomTitle;
    m_files.clear();
    emit summaryChanged();
    if (m_settings.enabled) {
        start();
    }
}

void LocalRecording::broadcastEnded() {
    m_live = false;
    stop();
}

QString LocalRecording::freeSpaceText() const {
    // Whole megabytes, rounded down; the default 500 MiB threshold shows as "500 MB".
    return QStringLiteral("%1 MB").arg(m_settings.minFreeBytes / (1024 * 1024));
}

void LocalRecording::start() {
    if (m_recording) {
        return;
    }
    const QString folder = m_settings.folder;
    if (!QDir().mkpath(folder)) {
        tell(QStringLiteral("无法创建本机录像文件夹 %1，本次直播不在本机录像")
                 .arg(QDir::toNativeSeparators(folder)));
        return;
    }
    // The name takes the current time, so switching off and on again in a later minute of the same
    // broadcast gives a second file, which ended() then adds to m_files.
    const QString path = QDir(folder).filePath(fileName(QDateTime::currentDateTime(), m_roomTitle));
    const int result =
        m_backend.start(QDir::toNativeSeparators(path).toStdString(), m_settings.minFreeBytes);
    if (result == 0) {
        // Counted only when the start succeeds, because a start that fails has no end to follow
        // through ended().
        ++m_endsAwaited;
        setRecording(true);
        return;
    }
    writeDirectLog(QStringLiteral("local recording start fail code %1").arg(result));
    tell(result == avengine::kErrRecordingDiskFull
             ? QStringLiteral("磁盘剩余空间不足 %1，本次直播不在本机录像").arg(freeSpaceText())
             : QStringLiteral("无法写入本机录像文件，本次直播不在本机录像"));
}

void LocalRecording::stop() {
    if (!m_recording) {
        return;
    }
    // The library finishes the file before it returns; its end then arrives through ended().
    m_backend.stop();
    // The flag drops at once, while m_endsAwaited stays raised until the library's end arrives in
    // ended().
    setRecording(false);
}

void LocalRecording::ended(int code, const QStringList& files) {
    // The end of a recording stopped earlier can arrive after the next one started.
    if (--m_endsAwaited <= 0) {
        m_endsAwaited = 0;
        setRecording(false);
    }
    // Files from every end since broadcastStarted accumulate, so summary lists every piece
    // recorded during the broadcast.
    m_files << files;
    emit summaryChanged();
    if (code == 0) {
        return;
    }
    writeDirectLog(QStringLiteral("local recording ended with code %1").arg(code));
    tell(code == avengine::kErrRecordingDiskFull
             ? QStringLiteral("磁盘剩余空间不足 %1，本机录像已停止（已录的部分已保存）")
                   .arg(freeSpaceText())
             : QStringLiteral("本机录像写入失败，已停止（已录的部分已保存）"));
}

void LocalRecording::tell(const QString& notice) {
    writeDirectLog(notice);
    m_notices.tell(notice);
}

void LocalRecording::setRecording(bool on) {
    if (m_recording != on) {
        m_recording = on;
        emit recordingChanged();
    }
}
