/*
 * Builds and parses the string ids of capture sources. Monitors use "monitor:" and a name, windows
 * use "window:" and a number in lower-case hex. Each parse function rejects ids of the other kind.
 */
#include "CaptureSourceIds.h"

#include <cstdio>

namespace avengine::devices {
namespace {

constexpr char kMonitorPrefix[] = "monitor:";
constexpr char kWindowPrefix[] = "window:";

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::string monitorSourceId(const std::string& name) {
    return kMonitorPrefix + name;
}

std::string windowSourceId(uint64_t window) {
    char number[24];
    std::snprintf(number, sizeof number, "%llx", static_cast<unsigned long long>(window));
    return kWindowPrefix + std::string(number);
}

bool parseMonitorSourceId(const std::string& id, std::string& name) {
    // A bare "monitor:" with no name is refused.
    if (!startsWith(id, kMonitorPrefix) || id.size() == sizeof kMonitorPrefix - 1) {
        return false;
    }
    name = id.substr(sizeof kMonitorPrefix - 1);
    return true;
}

bool parseWindowSourceId(const std::string& id, uint64_t& window) {
    if (!startsWith(id, kWindowPrefix)) {
        return false;
    }
    // For example, windowSourceId(0x1a2b) gives "window:1a2b", which parses back to 0x1a2b.
    // "window:1A2B" is refused, because only lower-case digits are accepted.
    const std::string digits = id.substr(sizeof kWindowPrefix - 1);
    // X11 window numbers have 29 bits and Windows handles 32 significant ones: up to 8
    // hexadecimal digits.
    if (digits.empty() || digits.size() > 8 ||
        digits.find_first_not_of("0123456789abcdef") != std::string::npos) {
        return false;
    }
    // At most eight checked hex digits fit in 64 bits, so stoull can neither throw nor overflow
    // here.
    window = std::stoull(digits, nullptr, 16);
    // Window number 0 is refused even when it is well formed.
    return window != 0;
}

}  // namespace avengine::devices
