#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace avengine::media {

/// A stream name and the key that lets its owner publish it. The key is a secret: never log it.
struct StreamKey {
    std::string streamName;
    std::string key;
};

/// Asks the platform's media service for the own member's stream key:
/// `POST <serviceUrl>/media/publisher/key`, JSON body with the identifier and the room's
/// relation id, `Authorization: Bearer <user signature>`. One request per call, on the
/// calling thread; the stop flag aborts it within about 0.1 s.
class StreamKeyClient {
public:
    struct Result {
        /// 0, kErrMediaKeyRefused or kErrMediaServiceFailed.
        int error = 0;
        /// What went wrong, without secrets.
        std::string errorText;
        StreamKey key;
    };

    StreamKeyClient(std::string serviceUrl, std::string identifier, std::string userSig,
                    uint32_t relationId);

    Result fetch(const std::atomic<bool>& stop) const;

private:
    Result evaluate(long status, const std::string& body) const;

    const std::string m_serviceUrl;
    const std::string m_identifier;
    const std::string m_userSig;
    const uint32_t m_relationId;
};

}  // namespace avengine::media
