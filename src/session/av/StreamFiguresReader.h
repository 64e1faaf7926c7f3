#pragma once

#include <avengine/AVControl.h>
#include <QObject>
#include <QThread>
#include <QtGlobal>
#include <functional>

/// Reads the own stream's figures at a steady interval, off the GUI thread: the library's
/// getStreamStats waits on the stream's lock, which a switch of sources holds while it joins the
/// encoder and sender threads, so it may block for a noticeable time.
///
/// Each reading gives figuresRead(bitrate sent in bits per second, pictures dropped in the last
/// 10 s, publishing now) unless the source answers false (no room, no library). The source is
/// called on the reader's own thread; it must be thread-safe and outlive the reader.
///
/// start() and stop() are called on the thread that made the reader (the GUI thread), where
/// figuresRead is delivered (queued). The destructor stops the thread and joins it.
class StreamFiguresReader : public QObject {
    Q_OBJECT
public:
    using Source = std::function<bool(avengine::AVStreamStats& stats)>;

    explicit StreamFiguresReader(Source source, int intervalMs = 1000, QObject* parent = nullptr);
    ~StreamFiguresReader() override;

    /// Begins reading (again, with a fresh drop history); the first reading follows at once.
    void start();
    /// Stops reading; a reading under way still reports.
    void stop();

signals:
    void figuresRead(quint64 bitrateSent, quint64 framesDroppedLast10s, bool publishing);

private:
    class Sampler;

    QThread m_thread;
    /// Lives on m_thread; deleted there when the thread finishes.
    Sampler* m_sampler = nullptr;
};
