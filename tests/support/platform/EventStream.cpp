/*
 * Reads a server-sent event stream over HTTP with libcurl on a thread of its own. run() performs
 * the transfer: the header callback records the status, and the body callback hands chunks to
 * feed(), which cuts them into events. The stream, status, ended flag and closing flag all sit
 * under m_mutex, and every change notifies m_changed so waitFor() and waitEnded() wake up. close()
 * sets the closing flag, which the progress callback turns into an aborted transfer, then joins
 * the thread.
 */
#include "EventStream.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace vantrel::testsupport {

EventStream::EventStream(std::string url) : m_url(std::move(url)) {
    m_thread = std::thread([this] { run(); });
}

EventStream::~EventStream() {
    close();
}

// Calling it twice is harmless: after the first join the thread is no longer joinable.
void EventStream::close() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closing = true;
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void EventStream::run() {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (curl) {
        curl_easy_setopt(curl.get(), CURLOPT_URL, m_url.c_str());
        // Keeps libcurl from using signals for its timeouts, which matters in a process with
        // several threads.
        curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
        // Each stream closes its connection at the end rather than leaving it for reuse.
        curl_easy_setopt(curl.get(), CURLOPT_FORBID_REUSE, 1L);
        // A browser asks for compressed answers; the stream must arrive event by event anyway.
        curl_easy_setopt(curl.get(), CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(
            curl.get(), CURLOPT_WRITEFUNCTION,
            +[](char* data, size_t size, size_t count, void* self) {
                static_cast<EventStream*>(self)->feed(data, size * count);
                return size * count;
            });
        curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, this);
        curl_easy_setopt(
            curl.get(), CURLOPT_HEADERFUNCTION,
            +[](char* data, size_t size, size_t count, void* self) {
                const std::string line(data, size * count);
                // For "HTTP/1.1 200 OK", atol of the text after the first space, "200 OK", gives
                // 200.
                if (line.rfind("HTTP/", 0) == 0 && line.find(' ') != std::string::npos) {
                    auto* stream = static_cast<EventStream*>(self);
                    std::lock_guard<std::mutex> lock(stream->m_mutex);
                    stream->m_status = std::atol(line.c_str() + line.find(' ') + 1);
                    stream->m_changed.notify_all();
                }
                return size * count;
            });
        curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, this);
        // Progress reporting must be on, or curl never calls the XFERINFOFUNCTION below.
        curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
        // Polled several times a second: ends the transfer once close() was called.
        curl_easy_setopt(
            curl.get(), CURLOPT_XFERINFOFUNCTION,
            +[](void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
                auto* stream = static_cast<EventStream*>(self);
                std::lock_guard<std::mutex> lock(stream->m_mutex);
                // Any non-zero return makes curl abort the transfer.
                return stream->m_closing ? 1 : 0;
            });
        curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, this);
        curl_easy_perform(curl.get());
    }
    // Reached whether the transfer finished, failed, was aborted or never started, so waiters
    // always learn that the stream ended.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ended = true;
    m_changed.notify_all();
}

// Chunks can split an event anywhere; m_pending keeps the unfinished tail until a blank line
// ("\n\n") ends the block. "event: chat\ndata: a\ndata: b\n\n" gives the event {"chat", "a\nb"}; a
// block with no data line is dropped, and a block without an event line is named "message".
void EventStream::feed(const char* data, size_t size) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending.append(data, size);
    size_t end;
    while ((end = m_pending.find("\n\n")) != std::string::npos) {
        const std::string block = m_pending.substr(0, end);
        m_pending.erase(0, end + 2);
        Event event{"message", ""};
        bool hasData = false;
        size_t start = 0;
        // The <= makes the last line, which has no newline after it, get parsed too.
        while (start <= block.size()) {
            size_t lineEnd = block.find('\n', start);
            if (lineEnd == std::string::npos) {
                lineEnd = block.size();
            }
            const std::string line = block.substr(start, lineEnd - start);
            start = lineEnd + 1;
            if (line.rfind("event: ", 0) == 0) {
                event.name = line.substr(7);
            } else if (line.rfind("data: ", 0) == 0) {
                event.data += (hasData ? "\n" : "") + line.substr(6);
                hasData = true;
            }
        }
        if (hasData) {
            m_events.push_back(std::move(event));
        }
    }
    m_changed.notify_all();
}

// Each wake-up searches every event received so far and returns the first match; matched events
// stay in the list, so a later call can match the same event again. When the stream ended or the
// time ran out without a match, the result is empty.
std::optional<EventStream::Event> EventStream::waitFor(
    const std::function<bool(const Event&)>& match, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    std::optional<Event> found;
    m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        for (const Event& event : m_events) {
            if (match(event)) {
                found = event;
                return true;
            }
        }
        return m_ended;
    });
    return found;
}

bool EventStream::waitEnded(int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_ended; });
}

long EventStream::status() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_status;
}

// Returns a copy taken under the lock, so the caller can read it while the thread keeps appending.
std::vector<EventStream::Event> EventStream::events() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
}

}  // namespace vantrel::testsupport
