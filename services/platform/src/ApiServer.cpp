/*
 * An HTTP server built on cpp-httplib. Every method and path reach handle(), which turns away
 * admin and media paths from peers other than this machine, sends "admin/" to AdminSurface, then
 * tries prefixes registered with addHandler, and leaves the rest to handleApi. handleApi logs the
 * request, applies the fault that FaultTable gives for the route, then tries the route table and
 * finally built-in files. bind() must come before serve(), because serve() builds the route
 * context and the admin surface from baseUrl(). Handlers and admin extensions must be added before
 * serve(). stop(), called from another thread, wakes every waiter and ends the accept loop.
 */
#include "ApiServer.h"
#include "WatchRoutes.h"

#include "AdminSurface.h"
#include "BitmapImage.h"
#include "ConnectionDropper.h"
#include "JsonText.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>

namespace platform {

namespace {

constexpr const char* kAdminPrefix = "admin/";

// "//live/list" becomes "live/list", and "/" becomes the empty route.
std::string stripLeadingSlashes(const std::string& path) {
    const size_t start = path.find_first_not_of('/');
    return start == std::string::npos ? std::string() : path.substr(start);
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Served as "notice.html" by serveFile().
const char* kNoticePage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Vantrel</title></head>"
    "<body><h1>系统公告</h1><p>欢迎来到Vantrel直播课堂。</p></body></html>";

}  // namespace

void sendJson(httplib::Response& response, const Json::Value& json, int status) {
    response.status = status;
    response.set_content(writeCompact(json), "application/json; charset=utf-8");
}

// The keep-alive timeout is two seconds. The payload limit is set to the larger archive limit;
// readBody() then applies the smaller limit to everything that is not a PUT.
ApiServer::ApiServer(std::string salt) : m_salt(std::move(salt)) {
    // Delayed replies and the watch page's event streams hold a thread each; enough threads
    // keep the other paths answering.
    m_server.new_task_queue = [] { return new httplib::ThreadPool(16 + WatchRoutes::kMaxStreams); };
    m_server.set_keep_alive_timeout(2);
    // A client that keeps its connection open may send many requests on it, as a browser or the
    // teacher's client does.
    m_server.set_keep_alive_max_count(1000);
    // A reply leaves in more than one write; without this the second waits for the client's
    // delayed acknowledgement of the first (40 ms) on every kept-alive connection.
    m_server.set_tcp_nodelay(true);
    m_server.set_payload_max_length(kArchiveLimit);

    auto withReader = [this](const httplib::Request& request, httplib::Response& response,
                             const httplib::ContentReader& reader) {
        std::string body;
        if (readBody(request, reader, response, body)) {
            handle(request, response, body);
        }
    };
    auto withoutBody = [this](const httplib::Request& request, httplib::Response& response) {
        handle(request, response, std::string());
    };
    // Every path goes through one dispatcher; the pattern also admits decoded line breaks.
    const std::string any = R"(/[\s\S]*)";
    m_server.Post(any, withReader);
    m_server.Post(any, withoutBody);
    m_server.Put(any, withReader);
    m_server.Put(any, withoutBody);
    m_server.Get(any, withoutBody);
    // Only replies without a body are rewritten, so JSON already set by handle(), such as a 404 or
    // a 413, is kept. The code is the HTTP status as text, for example "400".
    m_server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (response.body.empty()) {
            const int status = response.status;
            sendJson(response, ApiReply::fail(std::to_string(status), "request refused").toJson(),
                     status);
        }
    });
    // An exception that escapes a handler becomes a JSON 500 reply with codes::kInternal.
    m_server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
            sendJson(response, ApiReply::fail(codes::kInternal, "internal error").toJson(), 500);
        });
}

ApiServer::~ApiServer() = default;

// Port 0 lets the system pick a free port, and the port chosen is returned. If binding to a given
// port fails, m_port keeps its earlier value. `publicHost` is used only by baseUrl().
int ApiServer::bind(const std::string& address, int port, const std::string& publicHost) {
    m_publicHost = publicHost;
    if (port == 0) {
        m_port = m_server.bind_to_any_port(address);
    } else if (m_server.bind_to_port(address, port)) {
        m_port = port;
    }
    return m_port;
}

std::string ApiServer::baseUrl() const {
    const bool ipv6 = m_publicHost.find(':') != std::string::npos;
    return "http://" + (ipv6 ? "[" + m_publicHost + "]" : m_publicHost) + ":" +
           std::to_string(m_port) + "/";
}

// The context is kept in a member so that the routes given it can use it for as long as the server
// runs. Extensions are copied into the admin surface here, so ones added later are not used.
bool ApiServer::serve(PlatformState& state) {
    m_context = std::make_unique<RouteContext>(RouteContext{state, m_salt, baseUrl()});
    addSignRoutes(m_routes, *m_context);
    addLiveRoutes(m_routes, *m_context);
    addInteractionRoutes(m_routes, *m_context);
    addServiceRoutes(m_routes, *m_context);
    m_admin = std::make_unique<AdminSurface>(state, m_log, m_faults, baseUrl());
    for (const auto& extension : m_adminExtensions) {
        m_admin->addExtension(extension);
    }
    // Blocks until the accept loop ends. The lock makes sure m_stopping is read after stop() has
    // set it.
    const bool served = m_server.listen_after_bind();
    std::lock_guard<std::mutex> lock(m_stopMutex);
    // Closing the listener ends the loop with "failure"; after stop() that is the normal end.
    return served || m_stopping;
}

void ApiServer::addHandler(std::string prefix, RawHandler handler) {
    m_handlers.emplace_back(std::move(prefix), std::move(handler));
}

void ApiServer::addAdminExtension(std::shared_ptr<AdminExtension> extension) {
    m_adminExtensions.push_back(std::move(extension));
}

// The exchange means only one caller gets the socket to close, even if stop() runs twice.
// shutdown() wakes the accept call that is blocked on it.
void ApiServer::Server::closeListener() {
    const socket_t listener = svr_sock_.exchange(INVALID_SOCKET);
    if (listener != INVALID_SOCKET) {
        ::shutdown(listener, SHUT_RDWR);
        ::close(listener);
    }
}

// The flag is set under the lock before the notify, so waitFor() cannot miss it. Waking waiters
// ends delayed replies and paced bodies, because waitFor() then returns false.
void ApiServer::stop() {
    {
        std::lock_guard<std::mutex> lock(m_stopMutex);
        m_stopping = true;
    }
    m_stopCondition.notify_all();
    m_server.closeListener();
    // A worker on a kept-alive connection waits for the client's next request until the
    // keep-alive time runs out, and the accept loop ends only after its workers: the clients'
    // open connections are cut so that stopping does not wait for them.
    dropConnections(m_port, kAnyPeerPort);
}

// True when the full `ms` passed without a stop; false as soon as stop() has been called. During a
// stop, waitFor(100) returns false at once.
bool ApiServer::waitFor(int ms) {
    std::unique_lock<std::mutex> lock(m_stopMutex);
    return !m_stopCondition.wait_for(lock, std::chrono::milliseconds(ms),
                                     [this] { return m_stopping; });
}

// A declared Content-Length over the limit is refused before anything is read. "Connection: close"
// keeps the unread rest of the body from being read as the next request on a kept-alive
// connection. Bodies without a declared length are limited chunk by chunk: with a limit of 1000,
// 900 bytes already read and a 200-byte chunk, the reader returns false and reading stops.
bool ApiServer::readBody(const httplib::Request& request, const httplib::ContentReader& reader,
                         httplib::Response& response, std::string& body) {
    const bool archive = request.method == "PUT";
    const size_t limit = archive ? kArchiveLimit : kBodyLimit;
    const std::string declared = request.get_header_value("Content-Length");
    if (!declared.empty()) {
        int64_t length = 0;
        if (!parseInteger(declared, length) || length < 0 || static_cast<size_t>(length) > limit) {
            response.set_header("Connection", "close");
            sendJson(response, ApiReply::fail(codes::kTooLarge, "body too large").toJson(), 413);
            return false;
        }
    }
    bool tooLarge = false;
    reader([&](const char* data, size_t length) {
        if (body.size() + length > limit) {
            tooLarge = true;
            return false;
        }
        body.append(data, length);
        return true;
    });
    if (tooLarge) {
        response.set_header("Connection", "close");
        sendJson(response, ApiReply::fail(codes::kTooLarge, "body too large").toJson(), 413);
        return false;
    }
    return true;
}

void ApiServer::handle(const httplib::Request& request, httplib::Response& response,
                       const std::string& body) {
    const std::string route = stripLeadingSlashes(request.path);
    // The control surface and the media server's hooks are this machine's business, also when
    // the stand-in listens beyond loopback for viewers on other devices.
    const bool local = request.remote_addr == "::1" || startsWith(request.remote_addr, "127.") ||
                       startsWith(request.remote_addr, "::ffff:127.");
    if (!local &&
        (startsWith(route, kAdminPrefix) || route == "admin" || startsWith(route, "media/"))) {
        sendJson(response, ApiReply::fail("403", "only from this machine").toJson(), 403);
        return;
    }
    // The bare route "admin" reaches the admin surface with an empty route, because substr is
    // clamped to the route's length. Admin and raw-handler requests never enter the request log.
    if (startsWith(route, kAdminPrefix) || route == "admin") {
        m_admin->handle(request.method,
                        route.substr(std::min(route.size(), std::string(kAdminPrefix).size())),
                        body, response);
        return;
    }
    for (const auto& [prefix, handler] : m_handlers) {
        if (startsWith(route, prefix)) {
            handler(request, route, body, response);
            return;
        }
    }
    handleApi(request, response, route, body);
}

// The request is logged before any fault is applied, so faulted requests still show up in the log.
// The query string is parsed only when the body is empty. `fields` is copied before the entry is
// moved into the log.
void ApiServer::handleApi(const httplib::Request& request, httplib::Response& response,
                          const std::string& route, const std::string& body) {
    RequestLog::Entry entry;
    entry.method = request.method;
    entry.path = request.path;
    entry.route = route;
    entry.contentType = request.get_header_value("Content-Type");
    entry.body = body;
    // A request without a body may carry its fields in the query string instead.
    const size_t query = request.target.find('?');
    entry.fields = parseFormBody(body.empty() && query != std::string::npos
                                     ? std::string_view(request.target).substr(query + 1)
                                     : std::string_view(body));
    const FormFields fields = entry.fields;
    m_log.append(std::move(entry));

    // The delay comes first and can combine with any later step, or with a normal reply. If stop()
    // cuts the delay short, the request returns with nothing set. After that, the first of drop,
    // forced status, malformed body and oversized body that applies is the only one used.
    const std::optional<Fault> fault = m_faults.take(route);
    if (fault) {
        if (fault->delayMs > 0 && !waitFor(fault->delayMs)) {
            return;
        }
        if (fault->drop) {
            dropConnections(request.local_port, request.remote_port);
            return;
        }
        if (fault->status != 0) {
            sendJson(response,
                     ApiReply::fail(std::to_string(fault->status), "forced status").toJson(),
                     fault->status);
            return;
        }
        if (fault->body == Fault::Body::Malformed) {
            response.set_content("{\"success\":true,\"code\":\"0\",\"data\":{\"",
                                 "application/json; charset=utf-8");
            return;
        }
        // The frame's prefix is 50 bytes and its tail 2. With oversizeBytes 100, 48 'x' are added,
        // for 100 bytes in all. Any value of 52 or less gives the unpadded 52-byte frame.
        if (fault->body == Fault::Body::Oversized) {
            std::string text = "{\"success\":true,\"code\":\"0\",\"data\":null,\"padding\":\"";
            const size_t tail = 2;
            if (fault->oversizeBytes > text.size() + tail) {
                text.append(fault->oversizeBytes - text.size() - tail, 'x');
            }
            text += "\"}";
            response.set_content(text, "application/json; charset=utf-8");
            return;
        }
    }

    if (const RouteHandler* handler = m_routes.find(route)) {
        const ApiReply reply = (*handler)(Fields(fields));
        sendJson(response, reply.toJson(), reply.httpStatus);
        return;
    }
    // Pacing applies only to files; route-table replies are sent whole.
    if (request.method == "GET" && serveFile(route, response)) {
        if (fault && fault->bytesPerSecond > 0) {
            paceBody(response, fault->bytesPerSecond);
        }
        return;
    }
    sendJson(response, ApiReply::fail(codes::kUnknownPath, "unknown path").toJson(), 404);
}

// The body moves into a shared_ptr held by the provider, so it lives until streaming ends.
// Content-Type is removed because set_content_provider sets it again. Each call writes up to a
// tenth of a second's worth, then waits 100 ms: at 5000 bytes per second that is 500 bytes per
// call. Below 10 bytes per second, one byte is sent each time. Writing fails, and the transfer
// ends, on a write error or a stop.
void ApiServer::paceBody(httplib::Response& response, int bytesPerSecond) {
    auto body = std::make_shared<std::string>(std::move(response.body));
    response.body.clear();
    const std::string type = response.get_header_value("Content-Type");
    response.headers.erase("Content-Type");
    // A tenth of a second's worth at a time.
    const size_t piece = std::max(1, bytesPerSecond / 10);
    response.set_content_provider(
        body->size(), type,
        [this, body, piece](size_t offset, size_t length, httplib::DataSink& sink) {
            return sink.write(body->data() + offset, std::min(piece, length)) && waitFor(100);
        });
}

bool ApiServer::serveFile(const std::string& route, httplib::Response& response) {
    if (route == "notice.html") {
        response.set_content(kNoticePage, "text/html; charset=utf-8");
        return true;
    }
    // The prefix and suffix cannot overlap, so the route has at least 11 characters.
    // "qrcode/12-34.bmp" gives the name "12-34" and encodes baseUrl() +
    // "share-live.html?params=12,34". Names must be digits on both sides of exactly one dash and
    // at most 41 characters long. A refused name, or a failed bitmap, falls through to 404.
    if (startsWith(route, "qrcode/") && endsWith(route, ".bmp")) {
        // "qrcode/<liveId>-<userId>.bmp": the share link of that broadcast, as the client
        // builds it, for a phone's camera.
        const std::string name = route.substr(7, route.size() - 7 - 4);
        const size_t dash = name.find('-');
        const bool wellFormed = dash != std::string::npos && dash > 0 && dash + 1 < name.size() &&
                                name.size() <= 41 &&
                                name.find_first_not_of("0123456789-") == std::string::npos &&
                                name.find('-', dash + 1) == std::string::npos;
        std::optional<std::string> picture;
        if (wellFormed) {
            picture = qrCodeBitmap(baseUrl() + "share-live.html?params=" + name.substr(0, dash) +
                                   "," + name.substr(dash + 1));
        }
        if (!picture) {
            return false;
        }
        response.set_content(*picture, "image/bmp");
        return true;
    }
    if (startsWith(route, "img/") && endsWith(route, ".bmp")) {
        response.set_content(portraitBitmap(route), "image/bmp");
        return true;
    }
    // An unknown archive name falls through to false, and the caller then answers 404.
    if (startsWith(route, "download/")) {
        std::string archive;
        if (m_admin->archive(route.substr(std::string("download/").size()), archive)) {
            response.set_content(archive, "application/octet-stream");
            return true;
        }
    }
    return false;
}

}  // namespace platform
