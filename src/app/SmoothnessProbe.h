#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QTimer>
#include <mutex>
#include <vector>

class QQuickWindow;

/// What the busy-room benchmark measures inside the client, when the environment variable
/// VANTREL_SMOOTHNESS_PROBE names a file: the interval between frames swapped by the main
/// window, and the lateness of a zero-delay timer on the GUI thread (posted every 10 ms). The
/// window is asked for a new frame after every swap, so it renders continuously and a frame
/// interval shows how long the GUI and render threads took to produce the next one.
///
/// Samples are appended to the file once a second, as a line "at EPOCH_MS" followed by lines
/// "frame MS" and "loop MS"; bench_busy_room reads them.
/// Lives on the GUI thread; frame times come from the render thread under a lock.
class SmoothnessProbe : public QObject {
public:
    /// Starts probing `window` when the variable is set; otherwise returns null.
    static SmoothnessProbe* startWhenAsked(QQuickWindow* window);

private:
    SmoothnessProbe(QQuickWindow* window, const QString& path);
    void frameSwapped();  // render thread
    void askLoop();
    void writeSamples();

    QQuickWindow* m_window;
    QFile m_file;
    QElapsedTimer m_clock;
    QTimer m_loopTimer;
    QTimer m_writeTimer;
    std::mutex m_framesLock;
    std::vector<double> m_frameIntervals;  // guarded by m_framesLock
    double m_lastFrameMs = -1;             // render thread only
    std::vector<double> m_loopLateness;
};
