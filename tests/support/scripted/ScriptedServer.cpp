#include "ScriptedServer.h"

#include <curl/curl.h>
#include <httplib.h>

#include <algorithm>

ScriptedServer::ScriptedServer() : m_server(std::make_unique<httplib::Server>()) {
    // One request per connection: a connection the client keeps open holds stop() for the whole
    // keep-alive wait (5 s), which every test would pay on its way out.
    m_server->set_keep_alive_max_count(1);
    m_server->Get("/ready", [](const httplib::Request&, httplib::Response&) {});
    m_server->Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_lastPath = request.path;
        PathCounts& counts = m_counts[request.path];
        counts.most = std::max(counts.most, ++counts.now);
        if (m_holding) {
            m_heldArrived = true;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return !m_holding; });
        }
        if (m_delay.count() > 0) {
            // Released early only by the destructor, so that stopping never waits for a reply.
            m_changed.wait_for(lock, m_delay, [this] { return m_stopping; });
        }
        --counts.now;
        ++counts.answered;
        response.set_content(m_body, "application/json");
    });
    // Bound and listening from here on: connections queue until the accept loop runs.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() is lost on a server whose accept loop has not started yet, so the constructor
    // returns only after one exchange has proved the loop runs.
    CURL* probe = curl_easy_init();
    curl_easy_setopt(probe, CURLOPT_URL, (baseUrl() + "ready").c_str());
    curl_easy_perform(probe);
    curl_easy_cleanup(probe);
}

ScriptedServer::~ScriptedServer() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    release();
    m_server->stop();
    m_thread.join();
}

std::string ScriptedServer::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(m_port) + "/";
}

void ScriptedServer::reply(const std::string& body) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_body = body;
}

void ScriptedServer::hold() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_holding = true;
    m_heldArrived = false;
}

void ScriptedServer::waitForHeldRequest() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_heldArrived; });
}

void ScriptedServer::release() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_holding = false;
    m_changed.notify_all();
}

std::string ScriptedServer::lastPath() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastPath;
}

void ScriptedServer::delayReplies(std::chrono::milliseconds delay) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_delay = delay;
}

int ScriptedServer::answered(const std::string& path) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_counts.find(path);
    return found != m_counts.end() ? found->second.answered : 0;
}

int ScriptedServer::mostAtOnce(const std::string& path) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_counts.find(path);
    return found != m_counts.end() ? found->second.most : 0;
}
