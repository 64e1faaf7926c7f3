/*
 * Holds per-route test faults under one mutex and converts them to and from their admin JSON.
 * take() finds a route's own fault, or else the "*" entry, and uses it up by one. A fault with a
 * positive count is removed when the count reaches zero, while -1 never runs out. fromJson checks
 * each member and keeps the defaults for absent ones, and toJson writes the same member names
 * back.
 */
#include "FaultTable.h"

namespace platform {

namespace {

// The break falls through to the final return, so any value not named in the switch also reads as
// "normal".
const char* bodyName(Fault::Body body) {
    switch (body) {
        case Fault::Body::Malformed:
            return "malformed";
        case Fault::Body::Oversized:
            return "oversized";
        case Fault::Body::Normal:
            break;
    }
    return "normal";
}

// An absent member counts as success and leaves `out` at its default. A present member that is not
// an int, or is out of range, fails with the bounds in the message: "delayMs": 700000 gives "from
// 0 to 600000".
bool readInt(const Json::Value& json, const char* name, int minimum, int maximum, int& out,
             std::string& error) {
    if (!json.isMember(name)) {
        return true;
    }
    const Json::Value& value = json[name];
    if (!value.isInt() || value.asInt() < minimum || value.asInt() > maximum) {
        error = std::string("\"") + name + "\" must be an integer from " + std::to_string(minimum) +
                " to " + std::to_string(maximum);
        return false;
    }
    out = value.asInt();
    return true;
}

}  // namespace

void FaultTable::set(const std::string& route, const Fault& fault) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults[route] = fault;
}

void FaultTable::clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.clear();
}

std::optional<Fault> FaultTable::take(const std::string& route) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_faults.find(route);
    if (it == m_faults.end()) {
        // The wildcard is consulted only when the route has no entry of its own, so a route's own
        // fault hides "*" completely.
        it = m_faults.find("*");
    }
    if (it == m_faults.end()) {
        return std::nullopt;
    }
    // The fault is copied before the count drops, so the caller still gets it on its last use.
    // With times 2, the first take leaves 1 and the second erases the entry. With times -1 the
    // test is false and the entry stays.
    Fault fault = it->second;
    if (it->second.times > 0 && --it->second.times == 0) {
        m_faults.erase(it);
    }
    return fault;
}

Json::Value FaultTable::toJson() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    Json::Value list(Json::arrayValue);
    for (const auto& [route, fault] : m_faults) {
        Json::Value item(Json::objectValue);
        item["path"] = route;
        item["delayMs"] = fault.delayMs;
        item["bytesPerSecond"] = fault.bytesPerSecond;
        item["drop"] = fault.drop;
        item["status"] = fault.status;
        item["body"] = bodyName(fault.body);
        item["oversizeBytes"] = Json::UInt64(fault.oversizeBytes);
        item["times"] = fault.times;
        list.append(item);
    }
    return list;
}

bool FaultTable::fromJson(const Json::Value& json, Fault& fault, std::string& error) {
    fault = Fault();
    // oversizeBytes is a size_t but readInt fills an int, so the value goes through this local,
    // which starts at the default, and is stored back after the checks.
    int oversize = static_cast<int>(fault.oversizeBytes);
    if (!readInt(json, "delayMs", 0, 600000, fault.delayMs, error) ||
        !readInt(json, "status", 0, 599, fault.status, error) ||
        !readInt(json, "times", -1, 1000000, fault.times, error) ||
        !readInt(json, "bytesPerSecond", 0, 1 << 30, fault.bytesPerSecond, error) ||
        !readInt(json, "oversizeBytes", 1, 64 * 1024 * 1024, oversize, error)) {
        return false;
    }
    // readInt allows 0 to 599; this rejects 1 to 99 and keeps 0 to mean the request is served
    // normally.
    if (fault.status != 0 && fault.status < 100) {
        error = "\"status\" must be 0 or an HTTP status from 100 to 599";
        return false;
    }
    // Zero fits the range but is refused. take() would never decrement it or erase it, so it would
    // act like -1.
    if (fault.times == 0) {
        error = "\"times\" must be -1 or positive";
        return false;
    }
    fault.oversizeBytes = static_cast<size_t>(oversize);
    if (json.isMember("drop")) {
        if (!json["drop"].isBool()) {
            error = "\"drop\" must be a boolean";
            return false;
        }
        fault.drop = json["drop"].asBool();
    }
    if (json.isMember("body")) {
        // A non-string body becomes an empty string, which matches no name and so reaches the
        // error.
        const std::string body = json["body"].isString() ? json["body"].asString() : std::string();
        if (body == "malformed") {
            fault.body = Fault::Body::Malformed;
        } else if (body == "oversized") {
            fault.body = Fault::Body::Oversized;
        } else if (body != "normal") {
            error = "\"body\" must be \"normal\", \"malformed\" or \"oversized\"";
            return false;
        }
    }
    return true;
}

}  // namespace platform
