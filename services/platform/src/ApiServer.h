#pragma once

#include "AdminExtension.h"
#include "FaultTable.h"
#include "PlatformState.h"
#include "RequestLog.h"
#include "RouteSupport.h"

#include <httplib.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class AdminSurface;

/// The HTTP side: binds 127.0.0.1 (or the address it is given), records every API request, applies
/// forced faults, serves the API routes, the admin surface under "/admin/" and the few files the
/// client downloads.
///
/// Threading: bind() and serve() on one thread (serve blocks); stop() from any thread.
class ApiServer {
public:
    static constexpr size_t kBodyLimit = 1024 * 1024;          ///< API and admin JSON bodies
    static constexpr size_t kArchiveLimit = 64 * 1024 * 1024;  ///< uploaded update archives

    explicit ApiServer(std::string salt);
    ~ApiServer();

    /// Binds `address`:`port` (127.0.0.1 unless viewers elsewhere must reach the stand-in; may
    /// be 0.0.0.0); 0 picks a free port. Links and pictures name `publicHost`. Returns the bound
    /// port, or -1.
    int bind(const std::string& address, int port, const std::string& publicHost);

    /// "http://PUBLIC_HOST:PORT/" once bound.
    std::string baseUrl() const;

    /// Handles every request whose path (without leading slashes) starts with `prefix`, past the
    /// request log and the faults: services with their own wire format (the media service).
    /// `route` is the path without leading slashes. Add handlers before serve().
    using RawHandler = std::function<void(const httplib::Request& request, const std::string& route,
                                          const std::string& body, httplib::Response& response)>;
    void addHandler(std::string prefix, RawHandler handler);

    /// Admin routes of an optional part; added to the admin surface when serving starts.
    void addAdminExtension(std::shared_ptr<AdminExtension> extension);

    /// Serves `state` until stop(). Returns false when serving could not start.
    bool serve(PlatformState& state);

    /// Ends serve(); delayed replies are cut short. Safe from any thread, also before serve().
    void stop();

private:
    void handle(const httplib::Request& request, httplib::Response& response,
                const std::string& body);
    void handleApi(const httplib::Request& request, httplib::Response& response,
                   const std::string& route, const std::string& body);
    bool serveFile(const std::string& route, httplib::Response& response);
    /// Turns the file in `response` into one sent at `bytesPerSecond` (a slow download).
    void paceBody(httplib::Response& response, int bytesPerSecond);
    bool readBody(const httplib::Request& request, const httplib::ContentReader& reader,
                  httplib::Response& response, std::string& body);
    /// Sleeps `ms` or until stop(); false when stopped.
    bool waitFor(int ms);

    /// Stopping must also work before the accept loop runs: the library's own stop() does
    /// nothing until then, so the listening socket is closed directly, which the loop checks.
    class Server : public httplib::Server {
    public:
        void closeListener();
    };

    std::string m_salt;
    std::string m_publicHost;
    int m_port = -1;
    Server m_server;
    RequestLog m_log;
    FaultTable m_faults;
    std::unique_ptr<RouteContext> m_context;
    std::unique_ptr<AdminSurface> m_admin;
    RouteTable m_routes;
    std::vector<std::pair<std::string, RawHandler>> m_handlers;
    std::vector<std::shared_ptr<AdminExtension>> m_adminExtensions;

    std::mutex m_stopMutex;
    std::condition_variable m_stopCondition;
    bool m_stopping = false;
};

/// Writes `reply` as the JSON body of `response`.
void sendJson(httplib::Response& response, const Json::Value& json, int status = 200);

}  // namespace platform
