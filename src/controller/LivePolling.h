#pragma once

#include <json/value.h>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QThread>
#include <QThreadPool>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "webapi/LiveCallContext.h"
#include "webapi/RequestAbort.h"

class CWebApi;
class QTimer;
namespace platform {
class MicrophoneLevel;
}

Q_DECLARE_METATYPE(Json::Value)

/// What a broadcast asks of the platform and of the sound system on a timer, kept off the GUI
/// thread: the heartbeat, the audience and live-figures poll, the questions poll, and pulling the
/// microphone in use back to its level (undoing any automatic gain elsewhere).
///
/// Each task runs on its own interval. A network task runs on a small pool of request threads,
/// at most one run of each task at a time: a tick that finds the task's previous run still in
/// flight is skipped, so a slow platform never piles requests up. The microphone task runs on
/// the polling thread itself (its calls are bounded to a short time by the platform code).
/// Results come back as signals; a failed heartbeat or poll (no usable reply) marks the platform
/// unreachable, the next answered one reachable again, each change told once by
/// platformReachableChanged.
///
/// Threads: the object lives on a QThread of its own, which start* and runNow start when it is
/// not running and stop() ends. The public methods belong to the thread that created the object
/// (the GUI thread); the signals are emitted on the polling thread, so receivers on other threads
/// get them queued. stop() (and the destructor) give up the requests in flight at once
/// (RequestAbort), wait for the request threads and the polling thread to end, and drop every
/// result not yet delivered; a later start begins afresh. The last known reachability is kept
/// across runs.
/// Ownership: the web API and what MicrophoneInUse reads are not owned and must outlive the
/// object; the thread, the request pool and the timers are its own.
class LivePolling : public QObject {
    Q_OBJECT
public:
    enum class Task { Heartbeat, Audience, Questions, Microphone };
    static constexpr std::size_t kTaskCount = 4;

    struct Intervals {
        std::chrono::milliseconds heartbeat{10000};
        std::chrono::milliseconds audience{5000};
        std::chrono::milliseconds questions{5000};
        std::chrono::milliseconds microphone{2000};
    };

    /// The audio/video library's id of the microphone in use (empty: none). Called on the polling
    /// thread, so it must be safe from any thread.
    using MicrophoneInUse = std::function<std::string()>;

    /// `api` null: the network tasks do nothing. `microphoneInUse` empty: no microphone task.
    LivePolling(CWebApi* api, MicrophoneInUse microphoneInUse);
    ~LivePolling() override;
    LivePolling(const LivePolling&) = delete;
    LivePolling& operator=(const LivePolling&) = delete;

    /// Takes effect at once for running timers and for every later start.
    void setIntervals(const Intervals& intervals);
    /// Takes `context` for every later request and runs the heartbeat (one beat at once, then on
    /// its interval) and the microphone task, starting the thread when needed.
    void startHeartbeat(const LiveCallContext& context);
    /// As startHeartbeat (the heartbeat keeps its rhythm when it runs already), and the audience
    /// and questions polls, the first of each after one interval.
    void startPolls(const LiveCallContext& context);
    /// Runs `task` once now with `context`, unless a run of it is in flight; starts the thread
    /// when needed, without turning any timer on.
    void runNow(Task task, const LiveCallContext& context);
    /// Ends the run: see the class comment. Nothing when not running.
    void stop();
    bool isRunning() const { return m_thread.isRunning(); }

signals:
    /// The audience and the live figures as QML reads them (styled JSON); a null text where the
    /// platform gave nothing usable.
    void audiencePolled(QString members, QString figures);
    /// The open questions' page ("data" of the reply); null when the platform gave none.
    void questionsPolled(Json::Value page);
    void platformReachableChanged(bool reachable);

private:
    /// What one run of a network task got back (built on a request thread).
    struct Outcome {
        bool answered = false;
        QString members;
        QString figures;
        Json::Value page;
    };

    // Owner's thread.
    void ensureRunning();
    // Polling thread.
    void takeContext(const LiveCallContext& context);
    void applyIntervals();
    void turnOn(Task task);
    void run(Task task);
    void finish(Task task, unsigned generation, const Outcome& outcome);
    void levelMicrophone();
    void endRun();
    // Request threads.
    Outcome request(Task task, const LiveCallContext& context) const;

    QTimer*& timer(Task task) { return m_timers[static_cast<std::size_t>(task)]; }
    bool& inFlight(Task task) { return m_inFlight[static_cast<std::size_t>(task)]; }

    CWebApi* const m_api;
    const MicrophoneInUse m_microphoneInUse;
    QThread m_thread;
    QThreadPool m_requests;
    RequestAbort m_abort;
    // Polling thread only.
    std::array<QTimer*, kTaskCount> m_timers{};
    std::array<bool, kTaskCount> m_inFlight{};
    Intervals m_intervals;
    LiveCallContext m_context;
    // Tells results of an ended run from those of the current one.
    unsigned m_generation = 0;
    bool m_reachable = true;
    std::unique_ptr<platform::MicrophoneLevel> m_microphoneLevel;
    // The microphone whose controls m_microphoneLevel holds.
    std::string m_microphoneLevelDeviceId;
};
