/*
 * Tracks three links, platform, chat and stream, each with a connected flag, a time since it went
 * down, and a derived level and screen text. The setters update a link's flags and call refresh.
 * Refresh re-evaluates every link against the clock, runs the recheck timer while any link is
 * down, and emits a signal only for what changed. The overall level is the worst of the link
 * levels.
 */
#include "controller/ConnectionHealth.h"

#include <algorithm>
#include <chrono>

namespace {

constexpr int kRecheckIntervalMs = 1000;

qint64 steadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

/// The screen's words for a link's state.
const char* stateText(int level, bool connected, bool everConnected) {
    if (connected) {
        // Connected but amber: only the stream, dropping pictures.
        return level == ConnectionHealth::Green ? "连接正常" : "网络拥堵，部分画面未能发出";
    }
    if (level == ConnectionHealth::Red) {
        return everConnected ? "已断开超过30秒，正在重新连接…" : "无法连接";
    }
    return everConnected ? "连接中断，正在重新连接…" : "正在连接…";
}

}  // namespace

ConnectionHealth::ConnectionHealth(QObject* parent)
    : ConnectionHealth(steadyMilliseconds, parent) {}

ConnectionHealth::ConnectionHealth(Clock clock, QObject* parent)
    : QObject(parent), m_clock(std::move(clock)) {
    // Each recheck tick calls refresh, so a link crosses into red without any new input.
    m_recheck.setInterval(kRecheckIntervalMs);
    connect(&m_recheck, &QTimer::timeout, this, &ConnectionHealth::refresh);
    const qint64 now = m_clock();
    // The platform starts connected, while the chat and stream start never connected and waiting
    // from construction.
    m_platform.connected = true;
    m_platform.everConnected = true;
    m_chat.downSinceMs = now;
    m_stream.downSinceMs = now;
    refresh();
}

void ConnectionHealth::setPlatformReachable(bool reachable) {
    setConnected(m_platform, reachable);
}

void ConnectionHealth::setChatConnected(bool connected) {
    setConnected(m_chat, connected);
}

void ConnectionHealth::setStreamConnected(bool connected) {
    setConnected(m_stream, connected);
}

void ConnectionHealth::setStreamFigures(quint64 bitrateSent, quint64 framesDroppedLast10s) {
    if (bitrateSent != m_bitrateSent || framesDroppedLast10s != m_framesDropped) {
        m_bitrateSent = bitrateSent;
        m_framesDropped = framesDroppedLast10s;
        emit figuresChanged();
    }
    refresh();
}

void ConnectionHealth::setConnected(Link& link, bool connected) {
    // A repeated report is ignored, except that "not connected" on a never-connected link passes
    // and resets its wait, which starts a new attempt.
    if (connected == link.connected && (connected || link.everConnected)) {
        return;
    }
    link.connected = connected;
    if (connected) {
        link.everConnected = true;
    } else {
        link.downSinceMs = m_clock();
    }
    refresh();
}

bool ConnectionHealth::evaluate(Link& link, qint64 nowMs, bool dropping) {
    int level = Green;
    if (!link.connected) {
        // Down since 0: at now 30000 the link is still Amber, and at 30001 it is Red.
        level = nowMs - link.downSinceMs > kRedAfterMs ? Red : Amber;
    } else if (dropping) {
        level = Amber;
    }
    // For example, a never-connected stream within 30 s reads "推流：正在连接…".
    const QString text = QString::fromUtf8(link.name) + QStringLiteral("：") +
                         QString::fromUtf8(stateText(level, link.connected, link.everConnected));
    if (level == link.level && text == link.text) {
        return false;
    }
    link.level = level;
    link.text = text;
    return true;
}

void ConnectionHealth::refresh() {
    const qint64 now = m_clock();
    bool linksMoved = evaluate(m_platform, now, false);
    // The evaluate call comes first, so every link is re-evaluated even after an earlier one has
    // moved.
    linksMoved = evaluate(m_chat, now, false) || linksMoved;
    // Only the stream turns amber from dropped pictures; the other links turn amber only by being
    // down.
    linksMoved = evaluate(m_stream, now, m_framesDropped > 0) || linksMoved;
    // The worst link sets the overall level: one red link makes the whole display red.
    const int level = std::max({m_platform.level, m_chat.level, m_stream.level});

    const bool anyDown = !m_platform.connected || !m_chat.connected || !m_stream.connected;
    // The timer is started only when it is idle, so repeated refreshes do not restart its
    // one-second period.
    if (anyDown && !m_recheck.isActive()) {
        m_recheck.start();
    } else if (!anyDown) {
        m_recheck.stop();
    }
    if (linksMoved) {
        emit linksChanged();
    }
    if (level != m_level) {
        m_level = level;
        emit levelChanged();
    }
}
