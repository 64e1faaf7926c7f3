/*
 * Sends requests to the media server's control interface on the local machine. Each public method
 * first checks every name with plainName, builds a GET path and passes it to call. call opens one
 * HTTP request with three-second connect, read and write limits and maps the reply to an Outcome:
 * no reply or an unexpected status gives Failed and a line on stderr, 204 gives NotFound, and 200
 * gives Done with the body kept. dropPublisher then reads that body as a count of dropped
 * sessions.
 */
#include "MediaServerControl.h"

#include <httplib.h>

#include <algorithm>
#include <iostream>

namespace platform {

namespace {

// Used separately for the connection, read and write limits in call.
constexpr int kTimeoutSeconds = 3;

// Names reach the query unescaped; callers pass only names this service made or checked, so
// anything else is a bug and is refused rather than sent.
bool plainName(const std::string& text) {
    // Only ASCII letters, digits and underscore pass, so "live_1" is sent while "a-b" or "a&b" is
    // refused; empty text fails too, since it would leave a query parameter with no value.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_';
    });
}

}  // namespace

MediaServerControl::MediaServerControl(int httpPort) : m_httpPort(httpPort) {}

MediaServerControl::Outcome MediaServerControl::startRecording(const std::string& app,
                                                               const std::string& stream,
                                                               const std::string& recorder,
                                                               std::string& path) const {
    if (!plainName(app) || !plainName(stream) || !plainName(recorder)) {
        return Outcome::Failed;
    }
    // On Done, path gets the control interface's answer body; on NotFound or Failed, call leaves
    // it as the caller passed it.
    return call("/control/record/start?app=" + app + "&name=" + stream + "&rec=" + recorder, path);
}

MediaServerControl::Outcome MediaServerControl::stopRecording(const std::string& app,
                                                              const std::string& stream,
                                                              const std::string& recorder,
                                                              std::string& path) const {
    if (!plainName(app) || !plainName(stream) || !plainName(recorder)) {
        return Outcome::Failed;
    }
    return call("/control/record/stop?app=" + app + "&name=" + stream + "&rec=" + recorder, path);
}

MediaServerControl::Outcome MediaServerControl::dropPublisher(const std::string& app,
                                                              const std::string& stream) const {
    if (!plainName(app) || !plainName(stream)) {
        return Outcome::Failed;
    }
    std::string body;
    // The body is read only on Done; NotFound and Failed from call pass straight through.
    const Outcome outcome = call("/control/drop/publisher?app=" + app + "&name=" + stream, body);
    // The answer is the number of sessions dropped.
    if (outcome == Outcome::Done && body == "0") {
        return Outcome::NotFound;
    }
    // The "0" check comes first, so "0" is NotFound while "2" stays Done; a 200 whose body is not
    // all digits, such as an HTML page, counts as Failed.
    if (outcome == Outcome::Done &&
        (body.empty() || !std::all_of(body.begin(), body.end(), ::isdigit))) {
        return Outcome::Failed;
    }
    return outcome;
}

MediaServerControl::Outcome MediaServerControl::call(const std::string& path,
                                                     std::string& body) const {
    // A new client on every call keeps the object free of shared state, so concurrent calls share
    // nothing.
    httplib::Client client("127.0.0.1", m_httpPort);
    client.set_connection_timeout(kTimeoutSeconds, 0);
    client.set_read_timeout(kTimeoutSeconds, 0);
    client.set_write_timeout(kTimeoutSeconds, 0);
    // An empty result means no HTTP reply at all, such as a refused connection or a timeout, not
    // an error status.
    const httplib::Result result = client.Get(path);
    if (!result) {
        std::cerr << "vantrel-platform: media server control unreachable: "
                  << httplib::to_string(result.error()) << std::endl;
        return Outcome::Failed;
    }
    // 200 with a text answers what was done; 204 says there was nothing to act on.
    if (result->status == 204) {
        return Outcome::NotFound;
    }
    if (result->status != 200) {
        std::cerr << "vantrel-platform: media server control answered HTTP " << result->status
                  << std::endl;
        return Outcome::Failed;
    }
    body = result->body;
    return Outcome::Done;
}

}  // namespace platform
