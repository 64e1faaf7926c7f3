#pragma once

#include <atomic>
#include <mutex>
#include <thread>

namespace avtest {

/// A TCP relay on 127.0.0.1 in front of a server, which a test can make stall: while paused it
/// moves no bytes in either direction and accepts no connections, as a congested or dead link
/// would. Its sockets have small buffers, so a sender behind it is blocked soon.
///
/// Threads: one relay thread, started by the constructor and stopped (signal, join) by the
/// destructor; pause() and resume() may be called from any thread.
class StallingProxy {
public:
    explicit StallingProxy(int targetPort);
    ~StallingProxy();
    StallingProxy(const StallingProxy&) = delete;
    StallingProxy& operator=(const StallingProxy&) = delete;

    int port() const { return m_port; }
    void pause();
    void resume();

private:
    void run();
    void wake();

    const int m_targetPort;
    int m_listener = -1;
    int m_port = 0;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

}  // namespace avtest
