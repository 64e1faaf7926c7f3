/*
 * Fills the [server] settings of IMConfig from an INI file and decides whether TLS is required.
 * Each line is trimmed. Comment lines starting with ';' or '#' are skipped, section headers are
 * tracked, and only keys inside [server] are applied. An unknown key, an empty value, a bad number
 * or an unsupported tls value leaves the field as it was, so defaults survive a partial file.
 */
#include "imcore/IMConfig.h"

#include <algorithm>
#include <fstream>

namespace imcore {

namespace {

// "  ab \n" gives first = 2 and last = 3, so the result is substr(2, 2) = "ab"; a string of blanks
// alone gives "".
std::string trim(const std::string& text) {
    const char* blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The whole text must be consumed: "80x" stops with used = 2 against a size of 3 and is rejected.
// out is written only on success; stol throws on no digits or overflow, and that is caught as
// false.
bool parseInt(const std::string& text, int low, int high, int& out) {
    try {
        size_t used = 0;
        const long value = std::stol(text, &used);
        if (used != text.size() || value < low || value > high) {
            return false;
        }
        out = static_cast<int>(value);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

/// "a, b,c" gives {"a", "b", "c"}; empty items are left out.
std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> items;
    size_t start = 0;
    // The `<=` visits the text after the last comma. For "a, b,c" this gives "a", then " b"
    // trimmed to "b", then npos clamped to 6 gives "c", and start = 7 ends the loop.
    while (start <= text.size()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        const std::string item = trim(text.substr(start, comma - start));
        if (!item.empty()) {
            items.push_back(item);
        }
        start = comma + 1;
    }
    return items;
}

}  // namespace

bool IMConfig::loadIni(const std::string& path) {
    std::ifstream file(path);
    // A missing or unreadable file returns false and leaves every field untouched.
    if (!file) {
        return false;
    }
    std::string section;
    std::string line;
    while (std::getline(file, line)) {
        line = trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') {
            continue;
        }
        if (line.front() == '[' && line.back() == ']') {
            section = trim(line.substr(1, line.size() - 2));
            continue;
        }
        const size_t equals = line.find('=');
        // Keys before any header (section "") or under another section are ignored.
        if (section != "server" || equals == std::string::npos) {
            continue;
        }
        const std::string key = trim(line.substr(0, equals));
        const std::string value = trim(line.substr(equals + 1));
        // "host=" keeps the previous host instead of clearing it.
        if (value.empty()) {
            continue;
        }
        if (key == "host") {
            host = value;
        } else if (key == "port") {
            // The result is not checked: port=70000 fails the range test and keeps the old port.
            parseInt(value, 1, 65535, port);
        } else if (key == "domain") {
            domain = value;
        } else if (key == "muc_domain") {
            muc_domain = value;
        } else if (key == "media_url") {
            media_url = value;
        } else if (key == "resource") {
            resource = value;
        } else if (key == "request_timeout_ms") {
            parseInt(value, 1, 3600 * 1000, request_timeout_ms);
        } else if (key == "ping_interval_ms") {
            parseInt(value, 1, 3600 * 1000, ping_interval_ms);
        } else if (key == "ping_timeout_ms") {
            parseInt(value, 1, 3600 * 1000, ping_timeout_ms);
        } else if (key == "reconnect_base_ms") {
            parseInt(value, 1, 3600 * 1000, reconnect_base_ms);
        } else if (key == "reconnect_max_ms") {
            parseInt(value, 1, 3600 * 1000, reconnect_max_ms);
        } else if (key == "service_accounts") {
            service_accounts = splitList(value);
        } else if (key == "tls" && (value == "auto" || value == "required" || value == "off")) {
            tls = value;
        } else if (key == "ca_file") {
            ca_file = value;
        }
    }
    // Returns true even if no key was applied.
    return true;
}

bool IMConfig::requiresTls() const {
    // "required" gives true; "off", or any value other than "auto", gives false.
    if (tls != "auto") {
        return tls == "required";
    }
    const bool loopback =
        host == "localhost" || host == "::1" || host == "[::1]" || host.rfind("127.", 0) == 0;
    return !loopback;
}

}  // namespace imcore
