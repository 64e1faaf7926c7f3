#pragma once

#include "FormBody.h"

#include <json/json.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace platform {

/// Every API request the stand-in received, oldest first, for tests to read back.
/// Thread-safe: one internal mutex; the server's pool threads append concurrently.
class RequestLog {
public:
    struct Entry {
        uint64_t seq = 0;
        std::string method;
        std::string path;   ///< as it arrived, e.g. "//live/myLiveRoom"
        std::string route;  ///< without leading slashes, e.g. "live/myLiveRoom"
        std::string contentType;
        std::string body;   ///< raw bytes
        FormFields fields;  ///< decoded, in the order sent
    };

    /// Keeps at most `capacity` entries; the oldest go first, so a long demo cannot exhaust memory.
    explicit RequestLog(size_t capacity = 10000);

    void append(Entry entry);
    void clear();

    /// All entries as a JSON array. Text members are made valid UTF-8; the exact bytes travel
    /// beside them in "bodyHex" and each field's "valueHex".
    Json::Value toJson() const;

private:
    mutable std::mutex m_mutex;
    std::deque<Entry> m_entries;
    size_t m_capacity;
    uint64_t m_nextSeq = 1;
};

/// JSON form of a form: [{"name", "nameHex", "value", "valueHex"}...] in order.
Json::Value fieldsToJson(const FormFields& fields);

}  // namespace platform
