#pragma once

#include <mutex>
#include <thread>

namespace vantrel::testsupport {

/// A TCP relay on 127.0.0.1 (a free port) in front of one upstream port on 127.0.0.1, through
/// which a test makes the network misbehave as a flaky link does:
/// - pass: bytes are relayed as they come;
/// - cut(): every open connection is closed, new ones are reset at once, until restore();
/// - blackHole(): connections stay open and nothing moves either way (what is sent waits in the
///   kernel's buffers), new connections are accepted and nothing moves on them either; a
///   connection its client closes meanwhile is closed upstream too;
/// - delay(ms): every chunk is held `ms` milliseconds before it is forwarded, both ways;
/// - answerHttpError(status): open connections are closed, and each new connection's request is
///   answered with that HTTP status by the relay itself, then closed;
/// - restore(): back to pass. Connections held by a black hole carry on where they stopped.
///
/// Threads: one relay thread, started by the constructor and stopped (signal, join) by the
/// destructor, which closes every socket. Every method may be called from any thread; a mode
/// change takes effect before the relay moves another byte.
class FaultProxy {
public:
    explicit FaultProxy(int upstreamPort);
    ~FaultProxy();
    FaultProxy(const FaultProxy&) = delete;
    FaultProxy& operator=(const FaultProxy&) = delete;

    int port() const { return m_port; }

    void cut();
    void blackHole();
    void delay(int milliseconds);
    void answerHttpError(int status);
    void restore();

    /// Connections relayed right now (held ones included); for tests of the relay itself.
    int openConnections() const;
    /// Connections accepted since the start: tells whether a client reused its connection.
    int acceptedConnections() const;

private:
    enum class Mode { Pass, Cut, BlackHole, Delay, HttpError };
    struct Settings {
        Mode mode = Mode::Pass;
        int delayMs = 0;
        int status = 0;
        unsigned generation = 0;  ///< counts changes, so the thread sees each one once
    };
    class Relay;

    void change(Mode mode, int delayMs, int status);
    Settings settings() const;
    void wake();
    void run();

    const int m_upstreamPort;
    int m_listener = -1;
    int m_port = 0;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    mutable std::mutex m_mutex;
    Settings m_settings;
    bool m_stopping = false;
    int m_openConnections = 0;
    int m_acceptedConnections = 0;
    std::thread m_thread;
};

}  // namespace vantrel::testsupport
