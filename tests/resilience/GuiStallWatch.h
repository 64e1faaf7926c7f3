#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

/// Measures how long the GUI thread's event loop is kept from turning: a precise timer ticks
/// every few milliseconds, and the longest gap between two ticks is kept. A gap far above the
/// tick means something ran on the GUI thread (or kept it waiting) for that long.
///
/// Threads: create, start, stop and read it on the GUI thread.
class GuiStallWatch : public QObject {
    Q_OBJECT
public:
    explicit GuiStallWatch(QObject* parent = nullptr);

    /// Starts a new measurement (the previous longest gap is forgotten).
    void start();
    void stop();
    /// The longest gap between two ticks since start(), in milliseconds.
    qint64 longestGapMs() const { return m_longestGapMs; }

private:
    void tick();

    QTimer m_timer;
    QElapsedTimer m_sinceLastTick;
    qint64 m_longestGapMs = 0;
};
