/*
 * Times the main window's frames and the GUI loop's responsiveness, and appends the samples to a
 * file named by the environment. The render thread pushes frame intervals under a lock. GUI-thread
 * timers post zero-delay probes every 10 ms and flush both sample lists once a second.
 */
#include "app/SmoothnessProbe.h"

#include <QDateTime>
#include <QQuickWindow>
#include <QTextStream>

namespace {

constexpr int kLoopPeriodMs = 10;
constexpr int kWritePeriodMs = 1000;

}  // namespace

SmoothnessProbe* SmoothnessProbe::startWhenAsked(QQuickWindow* window) {
    const QString path = qEnvironmentVariable("VANTREL_SMOOTHNESS_PROBE");
    // An unset or empty variable means no probe, so normal runs pay nothing.
    if (window == nullptr || path.isEmpty()) {
        return nullptr;
    }
    return new SmoothnessProbe(window, path);
}

SmoothnessProbe::SmoothnessProbe(QQuickWindow* window, const QString& path)
    : QObject(window), m_window(window), m_file(path) {
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        qWarning("smoothness probe: cannot write %s", qPrintable(path));
        // On failure no timer or connection is started, so the probe stays idle as a child of the
        // window.
        return;
    }
    m_clock.start();
    // Direct: the frame is timed where it was swapped, on the render thread when Qt renders there.
    connect(window, &QQuickWindow::frameSwapped, this, &SmoothnessProbe::frameSwapped,
            Qt::DirectConnection);
    m_loopTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_loopTimer, &QTimer::timeout, this, &SmoothnessProbe::askLoop);
    m_loopTimer.start(kLoopPeriodMs);
    connect(&m_writeTimer, &QTimer::timeout, this, &SmoothnessProbe::writeSamples);
    m_writeTimer.start(kWritePeriodMs);
    // Requests the first frame, which starts the loop in which every swap asks for the next one.
    window->update();
}

void SmoothnessProbe::frameSwapped() {
    const double nowMs = static_cast<double>(m_clock.nsecsElapsed()) / 1e6;
    // The first swap has no predecessor, so it only records its time.
    if (m_lastFrameMs >= 0) {
        std::lock_guard<std::mutex> guard(m_framesLock);
        m_frameIntervals.push_back(nowMs - m_lastFrameMs);
    }
    m_lastFrameMs = nowMs;
    // The next frame is asked for from the GUI thread, where the window may be touched.
    QQuickWindow* window = m_window;
    QMetaObject::invokeMethod(
        window, [window] { window->update(); }, Qt::QueuedConnection);
}

void SmoothnessProbe::askLoop() {
    const qint64 postedNs = m_clock.nsecsElapsed();
    // Lateness is the time from posting a zero-delay call until it runs, e.g. 12.4 ms when the
    // loop was busy.
    QTimer::singleShot(0, this, [this, postedNs] {
        m_loopLateness.push_back(static_cast<double>(m_clock.nsecsElapsed() - postedNs) / 1e6);
    });
}

void SmoothnessProbe::writeSamples() {
    std::vector<double> frames;
    {
        std::lock_guard<std::mutex> guard(m_framesLock);
        // Swapping takes the samples out under the lock, so the file writing does not hold up the
        // render thread.
        frames.swap(m_frameIntervals);
    }
    QTextStream out(&m_file);
    out << "at " << QDateTime::currentMSecsSinceEpoch() << '\n';
    for (const double interval : frames) {
        out << "frame " << interval << '\n';
    }
    for (const double lateness : m_loopLateness) {
        out << "loop " << lateness << '\n';
    }
    // Loop samples are written and cleared on the GUI thread alone, so they need no lock.
    m_loopLateness.clear();
    out.flush();
}
