#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AvEngineTestSupport.h"

namespace avtest {

/// A port nobody listens on right now on 127.0.0.1.
int freeLoopbackPort();

/// A program run under `timeout` (so it cannot outlive a broken test), with a pipe to its
/// standard input and every line of its standard output recorded.
class ChildProcess {
public:
    /// Starts `timeout <limitSeconds> argv...`; throws std::runtime_error when it cannot.
    ChildProcess(const std::vector<std::string>& argv, int limitSeconds);
    /// Stops it (SIGTERM) if it still runs, and reaps it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void writeLine(const std::string& line);
    /// Blocks until written; false once the program no longer reads.
    bool writeBytes(const uint8_t* data, size_t size);
    void closeInput();
    /// Waits for the exit; the exit status, or -1 when killed by a signal.
    int wait();
    void terminate();

    /// The lines of its standard output.
    Recorder output;

private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_outputFd = -1;
    bool m_reaped = false;
    int m_status = -1;
    std::thread m_reader;
};

/// A folder of its own that becomes the working directory (where the library reads
/// avengine.ini) for the object's lifetime.
class WorkFolder {
public:
    WorkFolder();
    ~WorkFolder();
    const std::string& path() const { return m_path; }
    /// Writes avengine.ini with rooms on the XMPP server at `xmppPort` and members' streams
    /// played from (and, with a `serviceUrl` issuing keys, published to) `rtmpUrl`.
    void writeLibraryConfig(int xmppPort, const std::string& rtmpUrl,
                            const std::string& serviceUrl = std::string()) const;

private:
    std::string m_path;
    std::string m_previous;
};

/// nginx with its RTMP module on 127.0.0.1 alone: an application "live" where anyone may
/// publish and play (no publish hook), for streams the test publishes itself.
class RtmpServer {
public:
    RtmpServer();
    ~RtmpServer();
    int port() const { return m_port; }
    std::string liveUrl() const;

private:
    std::string m_folder;
    int m_port = 0;
    std::unique_ptr<ChildProcess> m_process;
};

}  // namespace avtest
