#pragma once

#include <avengine/AVDevice.h>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <functional>
#include <string>
#include <vector>

#include "controller/ShareChoice.h"

class DeviceNotices;

/// What the screen share shows (QML context property "share_sources"): the monitors and windows
/// the teacher can pick from, the choice in force, and the teacher's picks, which go to the
/// capture at once and are remembered for the next broadcast.
///
/// Threads: GUI thread. A closed shared window comes in through targetLost, queued from the
/// library's thread by the session store's signal.
class ShareSources : public QObject {
    Q_OBJECT
    /// One map per source: sourceId, kind ("monitor" or "window"), title, application, x, y,
    /// width, height, primary. Monitors first (the primary one leading), then windows, topmost
    /// first; the program's own windows are not among them.
    Q_PROPERTY(QVariantList sources READ sources NOTIFY sourcesChanged)
    /// The source shared now; "" for a region.
    Q_PROPERTY(QString chosenId READ chosenId NOTIFY chosenChanged)
    /// What is shared now, in words: "整个屏幕 DP-1", "窗口：<title>", "区域 800×600".
    Q_PROPERTY(QString chosenLabel READ chosenLabel NOTIFY chosenChanged)
public:
    /// How the choice reaches the audio/video library; each returns 0 or a code.
    struct Backend {
        std::function<int(std::vector<avengine::AVCaptureSource>&)> list;
        std::function<int(const avengine::AVCaptureTarget&)> setTarget;
    };
    /// Where the choice is remembered: the one read at start-up, and how to store a new one.
    struct Memory {
        std::string remembered;
        std::function<void(const std::string&)> remember;
    };

    ShareSources(Backend backend, Memory memory, DeviceNotices& notices, QObject* parent = nullptr);

    QVariantList sources() const;
    QString chosenId() const { return QString::fromStdString(m_target.sourceId); }
    QString chosenLabel() const;

    /// Lists the sources again (the picker does when it opens, and to follow windows).
    Q_INVOKABLE void refresh();
    /// Shares a listed monitor or window; false (and nothing changes) when it is gone.
    Q_INVOKABLE bool chooseSource(const QString& sourceId);
    /// Shares a rectangle of the desktop; false for an empty one.
    Q_INVOKABLE bool chooseRegion(int x, int y, int width, int height);

    /// After the capture opened at the room's entry: shows the remembered choice, found among
    /// the sources as they are now (the primary monitor when it is gone).
    void applyRemembered();
    /// The shared window closed and the capture went on with the monitor `monitorSourceId`:
    /// the teacher is told. The remembered choice stays, for the program's next window.
    void targetLost(const QString& monitorSourceId);

signals:
    void sourcesChanged();
    void chosenChanged();

private:
    bool apply(const avengine::AVCaptureTarget& target, const ShareChoice& choice);
    const avengine::AVCaptureSource* find(const std::string& sourceId) const;

    const Backend m_backend;
    const Memory m_memory;
    DeviceNotices& m_notices;
    ShareChoice m_remembered;
    std::vector<avengine::AVCaptureSource> m_sources;
    avengine::AVCaptureTarget m_target;
};
