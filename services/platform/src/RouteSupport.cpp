/*
 * Implements the helpers that route handlers share. These are the JSON shape of a reply, field
 * lookup with required-field checks, and the parsing and formatting of local times and integers
 * given as field text.
 */
#include "RouteSupport.h"

#include "JsonText.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace platform {

Json::Value ApiReply::toJson() const {
    Json::Value json(Json::objectValue);
    json["success"] = success;
    json["code"] = code;
    // An empty msg leaves the key out, and httpStatus never enters the JSON.
    if (!msg.empty()) {
        json["msg"] = msg;
    }
    json["data"] = data;
    return json;
}

std::string Fields::get(const char* name) const {
    const std::string* value = findField(m_fields, name);
    return value == nullptr ? std::string() : *value;
}

std::optional<ApiReply> Fields::require(std::initializer_list<const char*> names) const {
    for (const char* name : names) {
        const std::string* value = findField(m_fields, name);
        // A field that is present but empty counts as missing.
        if (value == nullptr || value->empty()) {
            return ApiReply::fail(codes::kMissingField, std::string("missing field ") + name);
        }
    }
    return std::nullopt;
}

int64_t nowSeconds() {
    return static_cast<int64_t>(std::time(nullptr));
}

std::string formatLocalTime(int64_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
    // localtime_r fills a tm owned by the caller, so concurrent handlers share no static buffer.
    localtime_r(&time, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

bool parseLocalTime(const std::string& text, int64_t& seconds) {
    std::tm local{};
    int consumed = 0;
    const int fields =
        std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &local.tm_year, &local.tm_mon,
                    &local.tm_mday, &local.tm_hour, &local.tm_min, &local.tm_sec, &consumed);
    // %n records how many characters matched, so trailing text fails. When the form with seconds
    // does not fit, the text is tried again without seconds, leaving tm_sec at 0.
    if (fields != 6 || static_cast<size_t>(consumed) != text.size()) {
        local = std::tm{};
        consumed = 0;
        if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d%n", &local.tm_year, &local.tm_mon,
                        &local.tm_mday, &local.tm_hour, &local.tm_min, &consumed) != 5 ||
            static_cast<size_t>(consumed) != text.size()) {
            return false;
        }
    }
    if (local.tm_mon < 1 || local.tm_mon > 12 || local.tm_mday < 1 || local.tm_mday > 31 ||
        local.tm_hour > 23 || local.tm_min > 59 || local.tm_sec > 59 || local.tm_hour < 0 ||
        local.tm_min < 0 || local.tm_sec < 0) {
        return false;
    }
    local.tm_year -= 1900;
    local.tm_mon -= 1;
    // -1 lets mktime decide whether daylight saving applies.
    local.tm_isdst = -1;
    const std::time_t time = std::mktime(&local);
    if (time == static_cast<std::time_t>(-1)) {
        return false;
    }
    seconds = static_cast<int64_t>(time);
    return true;
}

bool parseInteger(const std::string& text, int64_t& value) {
    // At most 18 characters keeps the value inside int64, so strtoll cannot overflow. Example:
    // "-5" parses, while "-", "+5" and "5 " do not.
    if (text.empty() || text.size() > 18) {
        return false;
    }
    size_t start = text[0] == '-' ? 1 : 0;
    if (start == text.size()) {
        return false;
    }
    for (size_t i = start; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    value = std::strtoll(text.c_str(), nullptr, 10);
    return true;
}

}  // namespace platform
