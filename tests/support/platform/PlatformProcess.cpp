/*
 * Starts the platform server binary as a child process and learns its port from the first line it
 * prints. It then talks to the server over HTTP: form posts to API routes, and JSON posts or GETs
 * to "admin/" routes for request logs, faults and injected data. Every admin call goes through
 * adminData, which throws std::runtime_error unless the reply is a JSON object with a true
 * "success", and returns its "data". Logged requests arrive hex-encoded and fromHex turns them
 * back into exact bytes. The destructor calls stop(); after that, stop() only returns -1.
 */
#include "PlatformProcess.h"

#include <openssl/evp.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#ifndef VANTREL_BIN_DIR
#error "VANTREL_BIN_DIR must name the build's bin folder"
#endif

namespace vantrel::testsupport {

namespace {

std::string fromHex(const std::string& hex) {
    std::string out;
    // Two hex digits make one byte, so "4142" gives "AB"; an odd last digit is ignored, and a
    // non-hex pair makes std::stoi throw.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

std::string writeJson(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

Json::Value adminData(const HttpResult& result, const std::string& route) {
    const Json::Value reply = parseJson(result.body);
    // A transport error, a body that is not a JSON object, or a "success" that is false or missing
    // all throw, with route, status and body in the message; a missing "data" comes back as a null
    // value.
    if (result.curlCode != 0 || !reply.isObject() || !reply["success"].asBool()) {
        throw std::runtime_error("admin request " + route + " failed: status " +
                                 std::to_string(result.status) + " " + result.body);
    }
    return reply["data"];
}

/// Reads one line from `fd` within `timeoutMs`; false on timeout or end of file.
bool readLine(int fd, std::string& line, int timeoutMs) {
    // One deadline covers the whole line, so a slow trickle of bytes cannot stretch the wait
    // beyond timeoutMs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char c = 0;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd descriptor{fd, POLLIN, 0};
        if (poll(&descriptor, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        // Reading one byte at a time takes nothing from the pipe past the newline.
        const ssize_t count = read(fd, &c, 1);
        // End of file, as when the child exits without printing, ends the wait at once instead of
        // running out the timeout.
        if (count <= 0) {
            return false;
        }
        if (c == '\n') {
            return true;
        }
        line.push_back(c);
    }
}

}  // namespace

std::string RecordedRequest::field(const std::string& name) const {
    // The scan follows sending order, so with duplicate names the first value wins; an absent name
    // gives an empty string, which only hasField tells apart from an empty value.
    for (const auto& [fieldName, value] : fields) {
        if (fieldName == name) {
            return value;
        }
    }
    return std::string();
}

bool RecordedRequest::hasField(const std::string& name) const {
    for (const auto& pair : fields) {
        if (pair.first == name) {
            return true;
        }
    }
    return false;
}

PlatformProcess::PlatformProcess(const std::string& dataFile, bool persist,
                                 const std::vector<std::string>& extraArgs) {
    const std::string program = std::string(VANTREL_BIN_DIR) + "/vantrel-platform";
    std::vector<std::string> args = {program, "--port", "0"};
    if (!dataFile.empty()) {
        args.push_back("--data");
        args.push_back(dataFile);
    }
    if (persist) {
        args.push_back("--persist");
    }
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    int pipeFds[2];
    // Both ends close on exec; dup2 in the child gives stdout a copy without that flag, so only
    // the write end reaches the server, as its standard output.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        m_error = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // The server must not outlive a test process that dies without running destructors.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent exited between fork and prctl the death signal would never fire, so the
        // child quits rather than run orphaned; the parent's pid was taken before fork for this
        // check.
        if (getppid() != parent) {
            _exit(127);
        }
        dup2(pipeFds[1], STDOUT_FILENO);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // The parent must drop its write end, or readLine would never see end of file when the child
    // dies early.
    close(pipeFds[1]);
    if (pid < 0) {
        close(pipeFds[0]);
        m_error = std::string("fork: ") + std::strerror(errno);
        return;
    }
    m_pid = pid;
    std::string line;
    const bool gotLine = readLine(pipeFds[0], line, 15000);
    close(pipeFds[0]);
    const std::string prefix = "listening 127.0.0.1:";
    if (!gotLine || line.compare(0, prefix.size(), prefix) != 0) {
        m_error = "vantrel-platform did not start (" + program + "): '" + line + "'";
        // A child that printed the wrong line is still signalled and reaped; m_error keeps the
        // line for startError().
        stop();
        return;
    }
    m_port = std::stoi(line.substr(prefix.size()));
}

PlatformProcess::~PlatformProcess() {
    stop();
}

std::string PlatformProcess::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(m_port) + "/";
}

int PlatformProcess::stop() {
    if (m_pid <= 0) {
        return -1;
    }
    // stop() waits after SIGTERM and retries waitpid when a signal interrupts it. A child killed
    // by a signal reports -1, and resetting m_pid makes a second call return -1 without
    // signalling.
    kill(m_pid, SIGTERM);
    int status = 0;
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

HttpResult PlatformProcess::post(const std::string& route, const FormPairs& fields) const {
    return httpPost(baseUrl() + route, encodeForm(fields));
}

Json::Value PlatformProcess::postJson(const std::string& route, const FormPairs& fields) const {
    return parseJson(post(route, fields).body);
}

std::vector<RecordedRequest> PlatformProcess::requests() const {
    std::vector<RecordedRequest> out;
    // Body, field names and values are decoded from hex, so they hold the bytes exactly as sent.
    for (const Json::Value& item : adminGet("requests")) {
        RecordedRequest request;
        request.method = item["method"].asString();
        request.path = item["path"].asString();
        request.route = item["route"].asString();
        request.body = fromHex(item["bodyHex"].asString());
        for (const Json::Value& field : item["fields"]) {
            request.fields.emplace_back(fromHex(field["nameHex"].asString()),
                                        fromHex(field["valueHex"].asString()));
        }
        out.push_back(std::move(request));
    }
    return out;
}

std::vector<RecordedRequest> PlatformProcess::requestsTo(const std::string& route) const {
    // Leading slashes are stripped to match the recorded route: "//live/myLiveRoom" selects
    // "live/myLiveRoom", while "/" or "" selects requests with an empty route.
    const size_t start = route.find_first_not_of('/');
    const std::string wanted = start == std::string::npos ? std::string() : route.substr(start);
    std::vector<RecordedRequest> out;
    for (RecordedRequest& request : requests()) {
        if (request.route == wanted) {
            out.push_back(std::move(request));
        }
    }
    return out;
}

void PlatformProcess::clearRequests() const {
    adminPost("requests/clear");
}

void PlatformProcess::setFault(const FaultSpec& fault) const {
    Json::Value body(Json::objectValue);
    body["path"] = fault.path;
    body["delayMs"] = fault.delayMs;
    body["drop"] = fault.drop;
    body["status"] = fault.status;
    // An empty body is sent as the word "normal"; times of -1 is passed through unchanged.
    body["body"] = fault.body.empty() ? std::string("normal") : fault.body;
    body["times"] = fault.times;
    adminPost("faults", body);
}

void PlatformProcess::clearFaults() const {
    adminPost("faults/clear");
}

std::string PlatformProcess::injectQuestion(const std::string& liveId, const std::string& accountId,
                                            const std::string& acountName,
                                            const std::string& content) const {
    Json::Value body(Json::objectValue);
    body["liveId"] = liveId;
    body["accountId"] = accountId;
    body["acountName"] = acountName;
    body["content"] = content;
    // A reply without "askId" yields an empty string from jsoncpp's asString.
    return adminPost("questions", body)["askId"].asString();
}

void PlatformProcess::injectViewer(const std::string& liveId, const std::string& userId,
                                   const std::string& nickName, long long thisCostCount) const {
    Json::Value body(Json::objectValue);
    body["liveId"] = liveId;
    body["userId"] = userId;
    body["nickName"] = nickName;
    body["thisCostCount"] = Json::Int64(thisCostCount);
    adminPost("viewers", body);
}

void PlatformProcess::setStatistics(const std::string& liveId, long long coin,
                                    long long allOnLine) const {
    Json::Value body(Json::objectValue);
    body["liveId"] = liveId;
    body["coin"] = Json::Int64(coin);
    body["allOnLine"] = Json::Int64(allOnLine);
    adminPost("statistics", body);
}

void PlatformProcess::setNotice(const std::string& title, const std::string& url) const {
    Json::Value body(Json::objectValue);
    body["title"] = title;
    body["url"] = url;
    adminPost("notice", body);
}

Json::Value PlatformProcess::setVersion(const Json::Value& record) const {
    return adminPost("version", record);
}

Json::Value PlatformProcess::uploadArchive(const std::string& name,
                                           const std::string& bytes) const {
    const std::string route = "archives/" + name;
    // The raw bytes go by PUT instead of a JSON post, but the reply is checked like every other
    // admin route.
    return adminData(httpPut(baseUrl() + "admin/" + route, bytes), route);
}

Json::Value PlatformProcess::adminGet(const std::string& route) const {
    return adminData(httpGet(baseUrl() + "admin/" + route), route);
}

Json::Value PlatformProcess::adminPost(const std::string& route, const Json::Value& body) const {
    return adminData(httpPost(baseUrl() + "admin/" + route, writeJson(body), "application/json"),
                     route);
}

// Parse errors are discarded; any failure returns a null Json::Value, which callers can test with
// isNull or isObject.
Json::Value parseJson(const std::string& text) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors)) {
        return Json::Value();
    }
    return value;
}

// The salt comes first: MD5 of salt + password gives 16 bytes, each written as two lowercase hex
// digits (0xA7 as "a7"), for 32 characters.
std::string loginDigest(const std::string& password, const std::string& salt) {
    const std::string input = salt + password;
    unsigned char bytes[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(input.data(), input.size(), bytes, &length, EVP_md5(), nullptr);
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex.push_back(kDigits[bytes[i] >> 4]);
        hex.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return hex;
}

}  // namespace vantrel::testsupport
