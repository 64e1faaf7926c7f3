#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtGlobal>
#include <functional>

/// What the teacher sees of his links while live (QML context property "connection_health"):
/// the platform (heartbeat and polls), the chat (the IM connection) and the stream (the own
/// stream on the media server), each connected or down since a moment, and the stream's figures.
///
/// `level` is 0 (green) when every link is connected and the stream dropped no picture in the
/// last 10 s, 1 (amber) when a link is down for 30 s or less or pictures were dropped, 2 (red)
/// when a link has been down for more than 30 s. Each link also has its own level and a text
/// for the screen.
///
/// Start state: the platform connected (the web login just answered), the chat and the stream
/// not yet connected, waiting since construction. A link that was never connected reads as
/// connecting rather than reconnecting, and telling it again that it is not connected starts
/// its wait again (a new attempt, e.g. the stream at each room entry); a link that was connected
/// counts its loss from the first report.
///
/// Threads: GUI thread only; inputs arrive as slots (queued from other threads by the senders).
/// While a link is down an internal one-second timer reads the clock again so that the move to
/// red shows without another input. The clock is injectable: monotonic milliseconds.
class ConnectionHealth : public QObject {
    Q_OBJECT
    Q_PROPERTY(int level READ level NOTIFY levelChanged)
    Q_PROPERTY(int platformLevel READ platformLevel NOTIFY linksChanged)
    Q_PROPERTY(int chatLevel READ chatLevel NOTIFY linksChanged)
    Q_PROPERTY(int streamLevel READ streamLevel NOTIFY linksChanged)
    Q_PROPERTY(QString platformText READ platformText NOTIFY linksChanged)
    Q_PROPERTY(QString chatText READ chatText NOTIFY linksChanged)
    Q_PROPERTY(QString streamText READ streamText NOTIFY linksChanged)
    /// Bits per second the stream handed to the network lately.
    Q_PROPERTY(quint64 bitrateSent READ bitrateSent NOTIFY figuresChanged)
    /// Pictures the stream dropped in the last 10 s.
    Q_PROPERTY(quint64 framesDropped READ framesDropped NOTIFY figuresChanged)
public:
    enum Level { Green = 0, Amber = 1, Red = 2 };
    using Clock = std::function<qint64()>;

    /// A link down for longer than this is red.
    static constexpr qint64 kRedAfterMs = 30000;

    /// With the steady clock.
    explicit ConnectionHealth(QObject* parent = nullptr);
    ConnectionHealth(Clock clock, QObject* parent = nullptr);

    int level() const { return m_level; }
    int platformLevel() const { return m_platform.level; }
    int chatLevel() const { return m_chat.level; }
    int streamLevel() const { return m_stream.level; }
    QString platformText() const { return m_platform.text; }
    QString chatText() const { return m_chat.text; }
    QString streamText() const { return m_stream.text; }
    quint64 bitrateSent() const { return m_bitrateSent; }
    quint64 framesDropped() const { return m_framesDropped; }

    /// Reads the clock again (a link down too long turns red). The internal timer calls it;
    /// tests call it after moving their clock.
    void refresh();

public slots:
    void setPlatformReachable(bool reachable);
    void setChatConnected(bool connected);
    void setStreamConnected(bool connected);
    void setStreamFigures(quint64 bitrateSent, quint64 framesDroppedLast10s);

signals:
    void levelChanged();
    void linksChanged();
    void figuresChanged();

private:
    struct Link {
        explicit Link(const char* linkName) : name(linkName) {}
        const char* name;
        bool connected = false;
        bool everConnected = false;
        qint64 downSinceMs = 0;
        // What the screen shows, recomputed by refresh().
        int level = Green;
        QString text;
    };

    void setConnected(Link& link, bool connected);
    /// Level and text of one link now; true when either changed.
    bool evaluate(Link& link, qint64 nowMs, bool dropping);

    Clock m_clock;
    QTimer m_recheck;
    Link m_platform{"平台"};
    Link m_chat{"聊天"};
    Link m_stream{"推流"};
    quint64 m_bitrateSent = 0;
    quint64 m_framesDropped = 0;
    int m_level = Green;
};
