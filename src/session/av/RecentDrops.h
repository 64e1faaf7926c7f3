#pragma once

#include <QtGlobal>
#include <deque>
#include <utility>

/// The pictures a stream dropped within the last window, worked out from readings of its
/// running total (which starts again at 0 with every room entry). Plain class; use it from one
/// thread.
class RecentDrops {
public:
    explicit RecentDrops(qint64 windowMs = 10000) : m_windowMs(windowMs) {}

    /// Takes the total read at `nowMs` (monotonic milliseconds, never going back) and answers
    /// how many pictures were dropped between the reading one window earlier and this one. With
    /// less history than a window, the first reading is the base; a total lower than the last
    /// one starts the history again.
    quint64 add(qint64 nowMs, quint64 total);

private:
    const qint64 m_windowMs;
    /// (time, total), oldest first; the first is the base, at or before the window's start.
    std::deque<std::pair<qint64, quint64>> m_readings;
};
