#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <string>

class DeviceNotices;

/// The teacher's own copy of every broadcast (QML context property "local_recording"): while
/// the switch is on, each broadcast is recorded from its start to its end into an MP4 file in
/// the videos folder, "<date> <room title>.mp4", from the very packets the viewers get. The
/// switch is remembered; a recording that cannot start or has to stop (the disk nearly full,
/// the file not writable) is told to the teacher and never stops the broadcast.
///
/// Threads: GUI thread. The library's end of a recording comes in through ended, queued from
/// its thread by the session store's signal.
class LocalRecording : public QObject {
    Q_OBJECT
    /// The switch on the live screen; switching it while live starts or stops the recording.
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    /// A recording runs.
    Q_PROPERTY(bool recording READ recording NOTIFY recordingChanged)
    /// For the summary at the broadcast's end: the files of the last broadcast, one per line,
    /// or "".
    Q_PROPERTY(QString summary READ summary NOTIFY summaryChanged)
public:
    /// How recordings reach the audio/video library; each returns 0 or a code.
    struct Backend {
        /// (path, least free bytes) → 0, the end then following through ended().
        std::function<int(const std::string&, std::uint64_t)> start;
        std::function<int()> stop;
    };
    struct Settings {
        /// Where the files go (created when missing).
        QString folder;
        /// Below this much free space a recording does not start, or stops.
        std::uint64_t minFreeBytes = kDefaultMinFreeBytes;
        bool enabled = true;
        /// Stores a change of the switch.
        std::function<void(bool)> rememberEnabled;
    };

    static constexpr std::uint64_t kDefaultMinFreeBytes = 500ull * 1024 * 1024;

    LocalRecording(Backend backend, Settings settings, DeviceNotices& notices,
                   QObject* parent = nullptr);
    /// The user's videos folder, with a folder of the program's own: ~/Videos/Vantrel.
    static QString defaultFolder();
    /// "<yyyy-MM-dd HH.mm> <title>.mp4", the title made safe as a file name on every system:
    /// no separators, reserved or control characters, no leading or trailing dots or blanks,
    /// at most 80 characters; "直播" when nothing is left of it.
    static QString fileName(const QDateTime& start, const QString& roomTitle);

    bool enabled() const { return m_settings.enabled; }
    void setEnabled(bool on);
    bool recording() const { return m_recording; }
    QString summary() const;

    /// The broadcast went live (`roomTitle` names the file); records when the switch is on.
    void broadcastStarted(const QString& roomTitle);
    /// The broadcast ended, the program closes or the account was taken over: the file is
    /// finished. Nothing when no recording runs.
    void broadcastEnded();
    /// The library ended a recording with `code` and these complete files.
    void ended(int code, const QStringList& files);

signals:
    void enabledChanged();
    void recordingChanged();
    void summaryChanged();

private:
    void start();
    void stop();
    void setRecording(bool on);
    /// Shows `notice` over the live picture and keeps it in the program's log.
    void tell(const QString& notice);
    QString freeSpaceText() const;

    const Backend m_backend;
    Settings m_settings;
    DeviceNotices& m_notices;
    bool m_live = false;
    QString m_roomTitle;
    QDateTime m_liveSince;
    bool m_recording = false;
    /// Recordings started whose end has not arrived yet.
    int m_endsAwaited = 0;
    QStringList m_files;
};
