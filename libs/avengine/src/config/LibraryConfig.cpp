/*
 * Parses an INI-style file into LibraryConfig: each key becomes "section.key" and, when it names a
 * known setting and its value parses, overwrites that field. Unknown keys, lines without '=',
 * empty values and values that do not parse leave the field as it was, so a partial file keeps the
 * other defaults.
 */
#include "config/LibraryConfig.h"

#include <fstream>

namespace avengine {

namespace {

std::string trim(const std::string& text) {
    const char* blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return {};
    }
    // The slice runs from the first to the last non-blank, e.g. "  a b \r" gives "a b".
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

/// Drops a trailing "; comment" so that documented lines can be copied as they stand.
std::string withoutComment(const std::string& value) {
    const size_t mark = value.find(" ;");
    return trim(mark == std::string::npos ? value : value.substr(0, mark));
}

bool parsePort(const std::string& text, int& out) {
    try {
        size_t used = 0;
        const long value = std::stol(text, &used);
        // std::stol stops at the first non-digit, so comparing used with the size rejects "80x";
        // the range rejects 0 and 70000, and text with no digits throws and is caught.
        if (used != text.size() || value < 1 || value > 65535) {
            return false;
        }
        out = static_cast<int>(value);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string withoutTrailingSlash(std::string url) {
    while (!url.empty() && url.back() == '/') {
        url.pop_back();
    }
    return url;
}

}  // namespace

bool LibraryConfig::load(const std::string& path) {
    std::ifstream file(path);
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
        // The section applies to every key until the next one; keys before any section get the
        // prefix ".", so they match nothing.
        if (line.front() == '[' && line.back() == ']') {
            section = trim(line.substr(1, line.size() - 2));
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        const std::string key = section + "." + trim(line.substr(0, equals));
        const std::string value = withoutComment(line.substr(equals + 1));
        // A key with nothing after '=', such as presence_file in the documented sample, keeps its
        // default instead of becoming empty.
        if (value.empty()) {
            continue;
        }
        if (key == "room.transport") {
            if (value == "xmpp") {
                transport = Transport::Xmpp;
            } else if (value == "local") {
                transport = Transport::Local;
            }
        } else if (key == "xmpp.host") {
            xmppHost = value;
        } else if (key == "xmpp.port") {
            // parsePort writes only on success, so a bad port keeps the previous value.
            parsePort(value, xmppPort);
        } else if (key == "xmpp.domain") {
            xmppDomain = value;
        } else if (key == "xmpp.muc_domain") {
            mucDomain = value;
        } else if (key == "xmpp.resource") {
            xmppResource = value;
        } else if (key == "media.publish") {
            if (value == "on" || value == "off") {
                publish = value == "on";
            }
        } else if (key == "media.service_url") {
            serviceUrl = withoutTrailingSlash(value);
        } else if (key == "media.rtmp_url") {
            rtmpUrl = withoutTrailingSlash(value);
        } else if (key == "media.probe_url") {
            probeUrl = withoutTrailingSlash(value);
        } else if (key == "test_pattern.presence_file") {
            testPatternPresenceFile = value;
        } else if (key == "recording.free_space_file") {
            recordingFreeSpaceFile = value;
        } else if (key == "test_pattern.busy") {
            if (value == "on" || value == "off") {
                testPatternBusy = value == "on";
            }
        }
    }
    // True means only that the file opened; malformed content is still accepted.
    return true;
}

LibraryConfig LibraryConfig::fromWorkingDirectory() {
    LibraryConfig config;
    config.load("avengine.ini");
    return config;
}

}  // namespace avengine
