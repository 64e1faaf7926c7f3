// The media service's side of the watch page: which channel of a broadcast plays, and its HLS
// files, read from the media server's folder.
#include "MediaService.h"
#include "StreamKeys.h"

#include <fstream>
#include <iterator>

namespace platform {

namespace {

/// True for "<name>.m3u8" and "<name>-<digits>.ts", with `name` the public stream name in front.
bool splitHlsFile(const std::string& file, std::string& name, bool& playlist) {
    const size_t nameLength = 32;
    if (file.size() <= nameLength) {
        return false;
    }
    name = file.substr(0, nameLength);
    const std::string rest = file.substr(nameLength);
    if (!StreamKeys::wellFormedName(name)) {
        return false;
    }
    if (rest == ".m3u8") {
        playlist = true;
        return true;
    }
    const std::string suffix = ".ts";
    if (rest.size() <= 1 + suffix.size() || rest[0] != '-' ||
        rest.compare(rest.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return false;
    }
    const std::string digits = rest.substr(1, rest.size() - 1 - suffix.size());
    playlist = false;
    return digits.size() <= 20 && digits.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

std::string MediaService::livePlaylist(const std::string& identifier, uint32_t relationId) const {
    if (!m_server) {
        return {};
    }
    std::string newest;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        int64_t startedAt = -1;
        for (const Channel& channel : m_channels) {
            if (channel.running && channel.identifier == identifier &&
                channel.relationId == relationId && channel.startedAt >= startedAt) {
                newest = channel.channelStream;
                startedAt = channel.startedAt;
            }
        }
    }
    // The media server writes the playlist with the first whole fragment; until then a player
    // would only get errors.
    if (newest.empty() ||
        !std::ifstream(m_server->folder + "/hls/channel/" + newest + ".m3u8").is_open()) {
        return {};
    }
    return newest;
}

bool MediaService::readChannelHls(const std::string& file, std::string& content,
                                  std::string& contentType) const {
    std::string name;
    bool playlist = false;
    if (!m_server || !splitHlsFile(file, name, playlist)) {
        return false;
    }
    {
        // Only a running channel plays, whatever the media server still has on disk.
        std::lock_guard<std::mutex> lock(m_mutex);
        const bool running =
            std::any_of(m_channels.begin(), m_channels.end(), [&](const Channel& channel) {
                return channel.running && channel.channelStream == name;
            });
        if (!running) {
            return false;
        }
    }
    std::ifstream stream(m_server->folder + "/hls/channel/" + file, std::ios::binary);
    if (!stream.is_open()) {
        return false;
    }
    content.assign(std::istreambuf_iterator<char>(stream), {});
    contentType = playlist ? "application/vnd.apple.mpegurl" : "video/mp2t";
    return true;
}

}  // namespace platform
