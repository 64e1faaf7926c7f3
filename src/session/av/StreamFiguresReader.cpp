/*
 * Runs a Sampler on a thread of its own. The constructor moves the Sampler there and starts the
 * thread. start() and stop() queue begin and end onto that thread. Each timer tick calls the
 * source there and passes the figures on through the reader's own figuresRead. The Sampler is
 * deleted on its thread once the thread finishes, which the destructor brings about by quitting
 * the thread and waiting for it.
 */
#include "session/av/StreamFiguresReader.h"

#include <QTimer>
#include <chrono>
#include <memory>

#include "session/av/RecentDrops.h"

/// The part that lives on the reader's thread: its timer, the source calls and the drop history.
class StreamFiguresReader::Sampler : public QObject {
    Q_OBJECT
public:
    // The timer gets the sampler as its parent so that moveToThread takes it along to the reader's
    // thread, where it must be started and stopped.
    Sampler(Source source, int intervalMs) : m_source(std::move(source)), m_timer(this) {
        m_timer.setInterval(intervalMs);
        connect(&m_timer, &QTimer::timeout, this, &Sampler::read);
    }

    // m_drops is created only here, before the timer starts, so read() never finds it null; a
    // second begin() drops the old history.
    void begin() {
        m_drops = std::make_unique<RecentDrops>();
        m_timer.start();
        read();
    }
    void end() { m_timer.stop(); }

signals:
    void figuresRead(quint64 bitrateSent, quint64 framesDroppedLast10s, bool publishing);

private:
    // A false answer from the source skips this tick and emits nothing.
    void read() {
        avengine::AVStreamStats stats;
        if (!m_source(stats)) {
            return;
        }
        // The monotonic clock in milliseconds keeps RecentDrops' window unaffected when the wall
        // clock is changed.
        const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
        emit figuresRead(stats.bitrateSent, m_drops->add(now, stats.videoFramesDropped),
                         stats.publishing);
    }

    const Source m_source;
    QTimer m_timer;
    std::unique_ptr<RecentDrops> m_drops;
};

// The sampler is made without a parent because moveToThread refuses an object that has one.
StreamFiguresReader::StreamFiguresReader(Source source, int intervalMs, QObject* parent)
    : QObject(parent), m_sampler(new Sampler(std::move(source), intervalMs)) {
    m_thread.setObjectName(QStringLiteral("stream-figures"));
    m_sampler->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_sampler, &QObject::deleteLater);
    // The sender lives on another thread, so this connection is queued and the signal arrives on
    // the reader's thread.
    connect(m_sampler, &Sampler::figuresRead, this, &StreamFiguresReader::figuresRead);
    m_thread.start();
}

// wait() blocks until a reading under way has returned, so the source is not called once the
// reader is gone.
StreamFiguresReader::~StreamFiguresReader() {
    m_thread.quit();
    m_thread.wait();
}

// With m_sampler as context the lambda runs on the sampler's thread; being queued, begin and end
// run in the order they were asked for.
void StreamFiguresReader::start() {
    QMetaObject::invokeMethod(
        m_sampler, [sampler = m_sampler] { sampler->begin(); }, Qt::QueuedConnection);
}

void StreamFiguresReader::stop() {
    QMetaObject::invokeMethod(
        m_sampler, [sampler = m_sampler] { sampler->end(); }, Qt::QueuedConnection);
}

#include "StreamFiguresReader.moc"
