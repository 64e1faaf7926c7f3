#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

/// Measures how long the thread it lives on goes without turning its event loop: a timer ticks
/// every few milliseconds and the longest gap between two ticks is kept. A blocking call on that
/// thread shows as a gap as long as the call.
class GuiWatchdog {
public:
    /// A gap at or above this means the thread was blocked, not merely busy or descheduled on a
    /// loaded machine; the blocking this catches (a request waiting for a late platform) lasts
    /// seconds.
    static constexpr qint64 kBlockedMs = 250;

    GuiWatchdog() {
        m_sinceTick.start();
        m_ticker.setInterval(5);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            m_longestGapMs = std::max(m_longestGapMs, m_sinceTick.restart());
        });
        m_ticker.start();
    }

    qint64 longestGapMs() const { return m_longestGapMs; }

private:
    QTimer m_ticker;
    QElapsedTimer m_sinceTick;
    qint64 m_longestGapMs = 0;
};
