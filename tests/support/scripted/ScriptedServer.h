#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

/// A loopback HTTP server that answers every POST with a body the test chose.
///
/// It exists only for replies the platform stand-in cannot be made to give (a "success" false
/// with a chosen code, members of odd types, duplicate records, a long login signature), for
/// holding a request open until the test has cancelled it, and for counting how many requests
/// of a path it holds at once while it answers late. Everything else is tested against the
/// stand-in.
///
/// Threads: the server runs on its own thread; the setters and waits are thread-safe.
class ScriptedServer {
public:
    ScriptedServer();
    ~ScriptedServer();

    /// The base URL with a trailing "/", as config.ini's url holds it.
    std::string baseUrl() const;
    int port() const { return m_port; }

    /// The body of every following reply (status 200, application/json).
    void reply(const std::string& body);
    /// Makes following requests wait inside the server until release().
    void hold();
    /// Blocks until a held request has arrived.
    void waitForHeldRequest();
    void release();
    /// The path of the last request received.
    std::string lastPath() const;
    /// Makes every following reply wait `delay` inside the server before it is sent.
    void delayReplies(std::chrono::milliseconds delay);
    /// Requests of `path` (as sent, e.g. "/live/liveDataInfo") answered so far.
    int answered(const std::string& path) const;
    /// The most requests of `path` the server held at one time.
    int mostAtOnce(const std::string& path) const;

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_body;
    std::string m_lastPath;
    std::chrono::milliseconds m_delay{0};
    struct PathCounts {
        int now = 0;
        int most = 0;
        int answered = 0;
    };
    std::map<std::string, PathCounts> m_counts;
    bool m_holding = false;
    bool m_heldArrived = false;
    bool m_stopping = false;
};
