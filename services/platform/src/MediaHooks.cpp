// The media server's side of the media service: its hooks, the recorders it runs for the
// service, the files made from them, and the end of a member's media at a new login.
#include "MediaService.h"

#include "ApiServer.h"
#include "Crypto.h"
#include "RecordingRemuxer.h"
#include "RouteSupport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

namespace platform {

namespace {

constexpr const char* kMemberApp = "live";
constexpr const char* kChannelApp = "channel";
/// Where members test their link: streams there reach no player, recorder or relay.
constexpr const char* kProbeApp = "probe";

/// A recorder may be asked for just before the media server has set the stream up; it is
/// asked again this often, this many times.
constexpr auto kRecorderRetryDelay = std::chrono::milliseconds(100);
constexpr int kRecorderAttempts = 30;

/// A member whose stream stays away this long after its publisher went has left the room: its
/// channels and recordings end (a client forced offline cannot ask for that any more). Longer
/// than a publisher's longest pause between reconnection attempts, so a flaky link keeps them.
constexpr auto kPublisherGoneGrace = std::chrono::seconds(12);

std::string field(const FormFields& fields, const char* name) {
    const std::string* value = findField(fields, name);
    return value == nullptr ? std::string() : *value;
}

std::string recorderName(int recordType) {
    return "type" + std::to_string(recordType);
}

void sendText(httplib::Response& response, int status, const std::string& text) {
    response.status = status;
    response.set_content(text, "text/plain");
}

}  // namespace

void MediaService::handleHook(const std::string& hook, const FormFields& fields,
                              httplib::Response& response) {
    if (hook == "publish") {
        const int status = publishHook(fields);
        sendText(response, status, status == 200 ? "accepted" : "refused");
        return;
    }
    if (hook == "probe") {
        // The same keys as for publishing, but nothing is recorded of a link test: it is not a
        // publisher, starts no recording and ends nothing when it goes.
        const bool accepted = verifyPublisher(fields, kProbeApp).has_value();
        sendText(response, accepted ? 200 : 403, accepted ? "accepted" : "refused");
        return;
    }
    const std::string name = field(fields, "name");
    std::lock_guard<std::mutex> lock(m_mutex);
    if (hook == "publish_done") {
        const std::string clientId = field(fields, "clientid");
        const auto gone = std::find_if(
            m_publishers.begin(), m_publishers.end(),
            [&](const Publisher& p) { return p.streamName == name && p.clientId == clientId; });
        if (gone != m_publishers.end()) {
            m_tasks.post(kPublisherGoneGrace,
                         [this, identifier = gone->identifier, relationId = gone->relationId] {
                             endMediaOfGonePublisher(identifier, relationId);
                         });
            m_publishers.erase(gone);
        }
        // The media server closes a stream's recorders with it.
        for (Recording& recording : m_recordings) {
            if (recording.streamName == name) {
                recording.recorderOn = false;
            }
        }
        sendText(response, 200, "done");
    } else if (hook == "channel") {
        // The relay brings a member stream; it goes on under the public name of the channel
        // that runs for it, and nowhere otherwise.
        auto it = std::find_if(m_channels.begin(), m_channels.end(), [&](const Channel& c) {
            return c.running && c.memberStream == name;
        });
        if (it == m_channels.end() || field(fields, "app") != kChannelApp) {
            sendText(response, 403, "no channel");
            return;
        }
        it->relayed = true;
        m_relayChanged.notify_all();
        response.status = 302;
        response.set_header("Location", it->channelStream);
    } else if (hook == "channel_done") {
        // Arrives under the public name the stream was renamed to.
        for (Channel& channel : m_channels) {
            if (channel.channelStream == name) {
                channel.relayed = false;
            }
        }
        sendText(response, 200, "done");
    } else if (hook == "channel_hls") {
        const bool running = std::any_of(m_channels.begin(), m_channels.end(), [&](const auto& c) {
            return c.running && c.channelStream == name;
        });
        sendText(response, running ? 200 : 403, running ? "accepted" : "refused");
    } else if (hook == "record_done") {
        const std::string recorder = field(fields, "recorder");
        const std::string path = field(fields, "path");
        for (Recording& recording : m_recordings) {
            if (recording.running && recording.streamName == name &&
                recorderName(recording.recordType) == recorder && recordedInside(path) &&
                std::find(recording.segments.begin(), recording.segments.end(), path) ==
                    recording.segments.end()) {
                recording.segments.push_back(path);
            }
        }
        sendText(response, 200, "done");
    } else {
        sendText(response, 404, "unknown hook");
    }
}

std::optional<StreamKeys::Owner> MediaService::verifyPublisher(const FormFields& fields,
                                                               const char* app) const {
    const std::string name = field(fields, "name");
    if (field(fields, "app") != app || !StreamKeys::wellFormedName(name)) {
        return std::nullopt;
    }
    std::optional<StreamKeys::Owner> owner = m_keys.verify(name, field(fields, "key"));
    // Keys die with the login that got them.
    if (!owner || !constantTimeEquals(owner->signature, currentSignature(owner->identifier))) {
        return std::nullopt;
    }
    return owner;
}

int MediaService::publishHook(const FormFields& fields) {
    const std::string name = field(fields, "name");
    const std::optional<StreamKeys::Owner> owner = verifyPublisher(fields, kMemberApp);
    if (!owner) {
        return 403;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // A publisher that comes again (after a lost connection or a restart of the media server)
    // replaces what was known of the earlier one.
    m_publishers.erase(std::remove_if(m_publishers.begin(), m_publishers.end(),
                                      [&](const Publisher& p) { return p.streamName == name; }),
                       m_publishers.end());
    m_publishers.push_back(
        {name, owner->identifier, owner->relationId, field(fields, "clientid"), nowSeconds()});
    // Recordings asked for before the stream was published, or cut by a lost connection, go on:
    // the recorder can only start once the media server has the stream, after this answer.
    for (Recording& recording : m_recordings) {
        if (recording.running && recording.identifier == owner->identifier &&
            recording.relationId == owner->relationId) {
            recording.streamName = name;
            recording.recorderOn = false;
            scheduleRecorderStart(recording.id, 0);
        }
    }
    return 200;
}

void MediaService::scheduleRecorderStart(uint64_t recordingId, int attempt) {
    m_tasks.post(kRecorderRetryDelay, [this, recordingId, attempt] {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (Recording& recording : m_recordings) {
            if (recording.id == recordingId && recording.running && !recording.recorderOn) {
                startRecorderLocked(recording, attempt);
            }
        }
    });
}

MediaServerControl::Outcome MediaService::startRecorderLocked(Recording& recording, int attempt) {
    std::string path;
    const MediaServerControl::Outcome outcome = m_control->startRecording(
        kMemberApp, recording.streamName, recorderName(recording.recordType), path);
    if (outcome == MediaServerControl::Outcome::Done) {
        if (!recordedInside(path)) {
            std::cerr << "vantrel-platform: the media server records outside its folder"
                      << std::endl;
            return MediaServerControl::Outcome::Failed;
        }
        recording.recorderOn = true;
        // Known from the start, so that a file cut short by a crash of the server is kept too.
        if (std::find(recording.segments.begin(), recording.segments.end(), path) ==
            recording.segments.end()) {
            recording.segments.push_back(path);
        }
    } else if (outcome == MediaServerControl::Outcome::NotFound &&
               attempt + 1 < kRecorderAttempts) {
        scheduleRecorderStart(recording.id, attempt + 1);
    }
    return outcome;
}

bool MediaService::stopRecordingLocked(Recording& recording) {
    bool confirmed = true;
    if (recording.recorderOn) {
        std::string path;
        const MediaServerControl::Outcome outcome = m_control->stopRecording(
            kMemberApp, recording.streamName, recorderName(recording.recordType), path);
        if (outcome == MediaServerControl::Outcome::Done && recordedInside(path)) {
            if (std::find(recording.segments.begin(), recording.segments.end(), path) ==
                recording.segments.end()) {
                recording.segments.push_back(path);
            }
        } else if (outcome != MediaServerControl::Outcome::NotFound) {
            confirmed = false;
        }
    }
    recording.running = false;
    recording.recorderOn = false;
    recording.stoppedAt = nowSeconds();
    return confirmed;
}

std::vector<std::string> MediaService::keepRecordedFiles(uint64_t recordingId) {
    std::vector<std::string> segments;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (Recording& recording : m_recordings) {
            if (recording.id == recordingId) {
                segments.swap(recording.segments);
            }
        }
    }
    // Long recordings take a while to copy; the hooks and other requests go on meanwhile. The
    // recording has stopped, so nothing adds segments to it any more.
    std::vector<std::string> made;
    for (const std::string& segment : segments) {
        const std::string fileId = randomHex(16);
        std::string error;
        if (!RecordingRemuxer::remux(segment, m_server->folder + "/files/" + fileId + ".mp4",
                                     error)) {
            std::cerr << "vantrel-platform: a recording was not kept: " << error << std::endl;
            continue;
        }
        std::error_code ignored;
        std::filesystem::remove(segment, ignored);
        made.push_back(fileId);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_files.insert(made.begin(), made.end());
    for (Recording& recording : m_recordings) {
        if (recording.id == recordingId) {
            recording.files.insert(recording.files.end(), made.begin(), made.end());
            return recording.files;
        }
    }
    return made;
}

bool MediaService::endChannelLocked(Channel& channel) {
    channel.running = false;
    channel.relayed = false;
    channel.endedAt = nowSeconds();
    // Without its marker the HLS playlist is not served any more, whatever is still on disk.
    std::error_code ignored;
    std::filesystem::remove(m_server->folder + "/channels/" + channel.channelStream, ignored);
    m_relayChanged.notify_all();
    // The relay comes back within a second and is refused by the hook from now on.
    return m_control->dropPublisher(kChannelApp, channel.channelStream) !=
           MediaServerControl::Outcome::Failed;
}

bool MediaService::recordedInside(const std::string& path) const {
    // The path comes from the media server; only FLV files right inside its rec/ folder are
    // ever read or removed.
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path file = fs::weakly_canonical(fs::path(path), error);
    if (error || path.empty()) {
        return false;
    }
    const fs::path folder = fs::weakly_canonical(fs::path(m_server->folder) / "rec", error);
    return !error && file.parent_path() == folder && file.extension() == ".flv";
}

void MediaService::serveFile(const std::string& name, httplib::Response& response) const {
    // "<32 hex>.mp4" of a file this service made; nothing else reaches the file system.
    const std::string suffix = ".mp4";
    const std::string fileId =
        name.size() > suffix.size() ? name.substr(0, name.size() - suffix.size()) : std::string();
    bool known = false;
    if (StreamKeys::wellFormedName(fileId) &&
        name.compare(fileId.size(), suffix.size(), suffix) == 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        known = m_files.count(fileId) != 0;
    }
    std::ifstream file;
    if (known) {
        file.open(m_server->folder + "/files/" + fileId + suffix, std::ios::binary);
    }
    if (!file.is_open() || !file) {
        Json::Value out(Json::objectValue);
        out["code"] = 404;
        out["message"] = "no such file";
        sendJson(response, out, 404);
        return;
    }
    response.set_content(std::string(std::istreambuf_iterator<char>(file), {}), "video/mp4");
}

void MediaService::endMediaOfGonePublisher(const std::string& identifier, uint32_t relationId) {
    std::vector<uint64_t> stopped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const bool back = std::any_of(m_publishers.begin(), m_publishers.end(), [&](const auto& p) {
            return p.identifier == identifier && p.relationId == relationId;
        });
        if (back) {
            return;
        }
        for (Channel& channel : m_channels) {
            if (channel.running && channel.identifier == identifier &&
                channel.relationId == relationId) {
                endChannelLocked(channel);
            }
        }
        for (Recording& recording : m_recordings) {
            if (recording.running && recording.identifier == identifier &&
                recording.relationId == relationId) {
                stopRecordingLocked(recording);
                stopped.push_back(recording.id);
            }
        }
    }
    for (uint64_t recordingId : stopped) {
        keepRecordedFiles(recordingId);
    }
}

void MediaService::userSignIssued(const User& user) {
    // The new login's keys are issued afresh; whatever the old login published, relayed and
    // recorded ends here (this is how a client that was forced offline is cleaned up).
    m_keys.revoke(user.userId);
    if (!m_server) {
        return;
    }
    std::vector<uint64_t> stopped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (Channel& channel : m_channels) {
            if (channel.running && channel.identifier == user.userId) {
                endChannelLocked(channel);
            }
        }
        for (Recording& recording : m_recordings) {
            if (recording.running && recording.identifier == user.userId) {
                stopRecordingLocked(recording);
                stopped.push_back(recording.id);
            }
        }
        for (const Publisher& publisher : m_publishers) {
            if (publisher.identifier == user.userId) {
                m_control->dropPublisher(kMemberApp, publisher.streamName);
            }
        }
        m_publishers.erase(
            std::remove_if(m_publishers.begin(), m_publishers.end(),
                           [&](const Publisher& p) { return p.identifier == user.userId; }),
            m_publishers.end());
    }
    for (uint64_t recordingId : stopped) {
        keepRecordedFiles(recordingId);
    }
}

}  // namespace platform
