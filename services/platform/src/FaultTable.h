#pragma once

#include <json/json.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace platform {

/// A misbehaviour forced onto the replies of one API path, for testing the client's failure paths.
struct Fault {
    enum class Body { Normal, Malformed, Oversized };

    int delayMs = 0;           ///< wait this long before answering (the request is still served)
    bool drop = false;         ///< close the connection without any reply
    int status = 0;            ///< answer with this HTTP status instead of serving the request
    Body body = Body::Normal;  ///< replace the reply body instead of serving the request
    size_t oversizeBytes = 256 * 1024;  ///< size of an oversized body
    int bytesPerSecond = 0;  ///< send a served file (an update archive) at this rate; 0: at once
    int times = -1;          ///< how many requests it applies to; -1 for all until cleared
};

/// Faults by route ("live/myLiveRoom"; "*" for every API route). Thread-safe.
class FaultTable {
public:
    void set(const std::string& route, const Fault& fault);
    void clear();

    /// The fault for `route` (a route's own before "*"), counting one use of it; none when unset.
    std::optional<Fault> take(const std::string& route);

    Json::Value toJson() const;

    /// Reads a fault from its admin JSON form; false with `error` set when a member is invalid.
    static bool fromJson(const Json::Value& json, Fault& fault, std::string& error);

private:
    mutable std::mutex m_mutex;
    std::map<std::string, Fault> m_faults;
};

}  // namespace platform
