#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

/// A media server of its own for a test (nginx with its RTMP module, services/media): on
/// 127.0.0.1, on free ports, with its folder (hls/, rec/, channels/, files/) in a fresh temporary
/// folder. Its hooks go to the platform stand-in, which must know the ports and the folder
/// first: construct, start the stand-in with platformArgs(), then start() with its port.
///
/// start() runs scripts/media-start and throws std::runtime_error when it fails; the destructor
/// stops the server through scripts/media-stop and deletes the folder.
/// Not thread-safe: use one object from one thread.
class MediaServerProcess {
public:
    /// Picks the ports and makes the folder; starts nothing.
    MediaServerProcess();
    ~MediaServerProcess();
    MediaServerProcess(const MediaServerProcess&) = delete;
    MediaServerProcess& operator=(const MediaServerProcess&) = delete;

    /// "--media-rtmp-port", N, "--media-http-port", N, "--media-dir", DIR for vantrel-platform.
    std::vector<std::string> platformArgs() const;

    /// Starts the server with its hooks going to the stand-in on `platformPort`.
    void start(int platformPort);

    /// Stops the server at once (SIGKILL of its processes, as in a crash); publishers and
    /// players lose their connections. restart() starts it again on the same ports and folder.
    void kill();
    void restart();

    bool running() const { return m_pid > 0; }
    int rtmpPort() const { return m_rtmpPort; }
    int httpPort() const { return m_httpPort; }
    const std::string& folder() const { return m_folder; }

    /// "rtmp://127.0.0.1:PORT/live" and "http://127.0.0.1:PORT".
    std::string rtmpUrl() const;
    std::string httpUrl() const;

private:
    void stop();

    std::string m_folder;
    int m_rtmpPort = 0;
    int m_httpPort = 0;
    int m_platformPort = 0;
    pid_t m_pid = 0;
};
