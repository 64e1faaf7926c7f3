/*
 * Fetches the own stream key from the media service over HTTP with libcurl. fetch() builds a JSON
 * request and performs it on the calling thread, with a 5 s limit, a 64 KiB reply cap and an abort
 * on the stop flag; evaluate() then turns the status and body into a Result. Transport problems,
 * malformed replies and non-200 answers give kErrMediaServiceFailed, and a reply with a non-zero
 * code gives kErrMediaKeyRefused. No error text includes the key or the signature.
 */
#include "media/StreamKeyClient.h"

#include <curl/curl.h>
#include <json/json.h>

#include <memory>

#include "RoomTransport.h"
#include "avengine/AVError.h"

namespace avengine::media {

namespace {

// Limit for the whole transfer, connecting included.
constexpr long kTimeoutMs = 5000;
constexpr size_t kMaxReplyBytes = 64 * 1024;

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Both callbacks share this through their user pointer: the reply so far, whether it overran the
// cap, and the caller's stop flag.
struct Transfer {
    std::string body;
    bool oversized = false;
    const std::atomic<bool>* stop = nullptr;
};

// Returning fewer bytes than given makes curl abort with a write error; the oversized flag lets
// fetch() tell that case apart.
size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    if (transfer->body.size() + size * count > kMaxReplyBytes) {
        transfer->oversized = true;
        return 0;
    }
    transfer->body.append(data, size * count);
    return size * count;
}

// A non-zero return aborts the transfer. curl calls this periodically, which bounds how long a
// stop takes to act.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return *static_cast<Transfer*>(user)->stop ? 1 : 0;
}

// Applied to both the stream name and the key; anything longer than 64 characters is rejected.
bool isKeyText(const std::string& text) {
    return isPlainStreamName(text) && text.size() <= 64;
}

}  // namespace

StreamKeyClient::StreamKeyClient(std::string serviceUrl, std::string identifier,
                                 std::string userSig, uint32_t relationId)
    : m_serviceUrl(std::move(serviceUrl)),
      m_identifier(std::move(identifier)),
      m_userSig(std::move(userSig)),
      m_relationId(relationId) {}

StreamKeyClient::Result StreamKeyClient::fetch(const std::atomic<bool>& stop) const {
    Json::Value request(Json::objectValue);
    request["identifier"] = m_identifier;
    request["room"]["roomId"] = 0;
    request["room"]["relationId"] = m_relationId;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    const std::string body = Json::writeString(writer, request);
    const std::string url = m_serviceUrl + "/media/publisher/key";

    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    std::unique_ptr<curl_slist, HeaderListDeleter> headers;
    // On success, curl_slist_append returns the list's head, which can be the pointer already
    // held. Releasing first keeps reset() from freeing the list it is handed back. When appending
    // fails, the old list stays owned and is freed on return.
    for (const std::string& header :
         {std::string("Content-Type: application/json"), "Authorization: Bearer " + m_userSig}) {
        curl_slist* extended = curl_slist_append(headers.get(), header.c_str());
        if (!extended) {
            return {kErrMediaServiceFailed, "out of memory for the key request", {}};
        }
        headers.release();
        headers.reset(extended);
    }
    if (!curl) {
        return {kErrMediaServiceFailed, "cannot make an HTTP request", {}};
    }
    Transfer transfer;
    transfer.stop = &stop;
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
    // curl does not copy POSTFIELDS, so body must stay alive until the perform below has returned.
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, kTimeoutMs);
    // Keeps curl from using signals for its timeouts, which a multi-threaded process needs.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &transfer);
    // Progress callbacks are off by default; enabling them is what lets onProgress see the stop
    // flag.
    curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, &transfer);
    const CURLcode code = curl_easy_perform(curl.get());
    // Checked before the curl code, which for a capped reply reports only a write error.
    if (transfer.oversized) {
        return {kErrMediaServiceFailed, "the media service answered more than a stream key", {}};
    }
    if (code != CURLE_OK) {
        return {kErrMediaServiceFailed,
                std::string("media service not reachable: ") + curl_easy_strerror(code),
                {}};
    }
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    return evaluate(status, transfer.body);
}

StreamKeyClient::Result StreamKeyClient::evaluate(long status, const std::string& body) const {
    // Any status other than 200 fails before the body is read; for example, a 401 gives "media
    // service answered HTTP 401".
    if (status != 200) {
        return {
            kErrMediaServiceFailed, "media service answered HTTP " + std::to_string(status), {}};
    }
    Json::Value reply;
    Json::CharReaderBuilder reader;
    std::string parseError;
    std::unique_ptr<Json::CharReader> parser(reader.newCharReader());
    // The body must parse as a JSON object with an integer code; anything else is not a key reply.
    if (!parser->parse(body.data(), body.data() + body.size(), &reply, &parseError) ||
        !reply.isObject() || !reply["code"].isInt()) {
        return {kErrMediaServiceFailed, "media service answer is not a key reply", {}};
    }
    const int code = reply["code"].asInt();
    // A non-zero code is the service refusing the key. Its message, when it is a string, is cut to
    // 200 characters before going into the error text.
    if (code != 0) {
        const std::string message = reply["message"].isString() ? reply["message"].asString() : "";
        return {kErrMediaKeyRefused,
                "stream key refused: code " + std::to_string(code) +
                    (message.empty() ? "" : " (" + message.substr(0, 200) + ")"),
                {}};
    }
    // Even with code 0, both fields must be strings that pass isKeyText; otherwise the reply
    // counts as a service failure rather than a refusal.
    if (!reply["streamName"].isString() || !reply["key"].isString() ||
        !isKeyText(reply["streamName"].asString()) || !isKeyText(reply["key"].asString())) {
        return {
            kErrMediaServiceFailed, "media service answer has no valid stream name and key", {}};
    }
    // Success: error 0, an empty error text, and the received name and key.
    return {0, {}, {reply["streamName"].asString(), reply["key"].asString()}};
}

}  // namespace avengine::media
