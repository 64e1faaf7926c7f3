#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vantrel::testsupport {

/// The outcome of one HTTP exchange with the stand-in.
struct HttpResult {
    int curlCode = 0;  ///< libcurl's result; 0 when a reply arrived
    long status = 0;   ///< HTTP status; 0 without a reply
    std::string body;
};

using FormPairs = std::vector<std::pair<std::string, std::string>>;

/// Percent-encodes `fields` (blank as "+") into a url-form body, in order.
std::string encodeForm(const FormPairs& fields);

/// POSTs `body` to `url` with `contentType` on a fresh connection; waits at most `timeoutMs`.
HttpResult httpPost(const std::string& url, const std::string& body,
                    const std::string& contentType = "application/x-www-form-urlencoded",
                    long timeoutMs = 10000);

/// POSTs the JSON `body` to `url` as the IM library calls the media service: with
/// "Authorization: Bearer <signature>" (no such header when `signature` is empty). The signature
/// is a secret: callers never print it.
HttpResult httpPostJsonWithBearer(const std::string& url, const std::string& body,
                                  const std::string& signature, long timeoutMs = 10000);

/// GETs `url` on a fresh connection.
HttpResult httpGet(const std::string& url, long timeoutMs = 10000);

/// PUTs the raw `bytes` to `url`.
HttpResult httpPut(const std::string& url, const std::string& bytes, long timeoutMs = 10000);

}  // namespace vantrel::testsupport
