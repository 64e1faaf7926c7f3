#pragma once

#include <condition_variable>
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
/// with a chosen code, members of odd types, duplicate records) and for holding a request open
/// until the test has cancelled it. Everything else is tested against the stand-in.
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

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_body;
    std::string m_lastPath;
    bool m_holding = false;
    bool m_heldArrived = false;
};
