/*
 * Sends single HTTP requests through libcurl's easy interface and builds url-form bodies. Each
 * public call funnels into perform, which initialises libcurl once per process, uses a connection
 * that is never reused, and collects the whole reply body and status into the result. Only
 * requests that carry a body get the method, the posted bytes and the extra headers.
 */
#include "PlatformHttp.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace vantrel::testsupport {

namespace {

// Reporting the full size*count as handled keeps libcurl going; a smaller count would make it
// abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

void initCurlOnce() {
    static std::once_flag once;
    // call_once runs the global init once, even when tests start requests from several threads.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpResult perform(const std::string& url, const char* method, const std::string* body,
                   const std::string& contentType, long timeoutMs,
                   const std::string& authorization = std::string()) {
    initCurlOnce();
    HttpResult result;
    // The unique_ptr runs curl_easy_cleanup on every return path; a null handle yields
    // CURLE_FAILED_INIT with status 0 and an empty body.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        result.curlCode = CURLE_FAILED_INIT;
        return result;
    }
    curl_slist* headers = nullptr;
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    // Without signals the timeout works from any thread; forbidding reuse closes the connection
    // after each exchange.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &result.body);
    // For a GET the body is null, so `method` is never applied: libcurl sends its default GET,
    // without Content-Type or Authorization.
    if (body != nullptr) {
        curl_easy_setopt(curl.get(), CURLOPT_CUSTOMREQUEST, method);
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body->data());
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(body->size()));
        headers = curl_slist_append(headers, ("Content-Type: " + contentType).c_str());
        // Send large bodies at once rather than waiting for "100 Continue".
        headers = curl_slist_append(headers, "Expect:");
        if (!authorization.empty()) {
            headers = curl_slist_append(headers, ("Authorization: " + authorization).c_str());
        }
        curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers);
    }
    result.curlCode = curl_easy_perform(curl.get());
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &result.status);
    // The header list is freed only after curl_easy_perform, since libcurl reads it during the
    // transfer.
    curl_slist_free_all(headers);
    return result;
}

}  // namespace

std::string encodeForm(const FormPairs& fields) {
    static const char kDigits[] = "0123456789ABCDEF";
    auto encode = [](const std::string& text) {
        std::string out;
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            // Unreserved characters pass through, space becomes '+', and every other byte becomes
            // %XX in uppercase hex: "a b&c" gives "a+b%26c", and byte 0xC3 gives "%C3".
            if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' || byte == '.' ||
                byte == '~') {
                out.push_back(c);
            } else if (byte == ' ') {
                out.push_back('+');
            } else {
                out.push_back('%');
                out.push_back(kDigits[byte >> 4]);
                out.push_back(kDigits[byte & 0x0F]);
            }
        }
        return out;
    };
    std::string body;
    // Pairs are joined in order with '&': {{"x","1"},{"y","a b"}} gives "x=1&y=a+b", and no pairs
    // give an empty body.
    for (const auto& [name, value] : fields) {
        if (!body.empty()) {
            body.push_back('&');
        }
        body += encode(name) + "=" + encode(value);
    }
    return body;
}

HttpResult httpPost(const std::string& url, const std::string& body, const std::string& contentType,
                    long timeoutMs) {
    return perform(url, "POST", &body, contentType, timeoutMs);
}

HttpResult httpPostJsonWithBearer(const std::string& url, const std::string& body,
                                  const std::string& signature, long timeoutMs) {
    // An empty signature passes an empty authorization, which perform treats as no header.
    return perform(url, "POST", &body, "application/json", timeoutMs,
                   signature.empty() ? std::string() : "Bearer " + signature);
}

HttpResult httpGet(const std::string& url, long timeoutMs) {
    return perform(url, "GET", nullptr, std::string(), timeoutMs);
}

HttpResult httpPut(const std::string& url, const std::string& bytes, long timeoutMs) {
    return perform(url, "PUT", &bytes, "application/octet-stream", timeoutMs);
}

}  // namespace vantrel::testsupport
