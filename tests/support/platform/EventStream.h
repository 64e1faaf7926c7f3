#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vantrel::testsupport {

/// A server-sent event stream read the way a browser's EventSource reads it, on a thread of its
/// own, from construction until close() or the server ends it.
///
/// Threading: the reader thread appends; every public member may be called from the test's
/// thread. Ownership: owns the reader thread and its connection.
class EventStream {
public:
    struct Event {
        std::string name;  ///< "message" when the server named none
        std::string data;
    };

    explicit EventStream(std::string url);
    ~EventStream();
    EventStream(const EventStream&) = delete;
    EventStream& operator=(const EventStream&) = delete;

    /// The first event (in arrival order) that `match` accepts, waiting at most `timeoutMs`
    /// for it; none when it did not come.
    std::optional<Event> waitFor(const std::function<bool(const Event&)>& match,
                                 int timeoutMs = 30000);
    /// True once the server has ended the stream (or refused it), waiting at most `timeoutMs`.
    bool waitEnded(int timeoutMs = 30000);
    /// The HTTP status of the answer; 0 until the headers came.
    long status() const;
    std::vector<Event> events() const;
    /// Drops the connection, as a closed browser tab does.
    void close();

private:
    void run();
    void feed(const char* data, size_t size);

    const std::string m_url;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Event> m_events;
    std::string m_pending;  ///< bytes of the event being received
    long m_status = 0;
    bool m_ended = false;
    bool m_closing = false;
    std::thread m_thread;
};

}  // namespace vantrel::testsupport
