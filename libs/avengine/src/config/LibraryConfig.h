#pragma once

#include <string>

namespace avengine {

/// Where the library finds the servers of its rooms, read from "avengine.ini" in the current
/// working directory (beside the client's config.ini). Missing file or keys keep the loopback
/// defaults of the local demo.
///
/// ```ini
/// [room]
/// transport = xmpp          ; xmpp: members meet on the XMPP server; local: this process only
/// [xmpp]
/// host = 127.0.0.1
/// port = 15222
/// domain = localhost
/// muc_domain = conference.localhost
/// resource = avengine
/// [media]
/// publish = on              ; off: capture for the preview only, nothing is encoded or sent
/// service_url = http://127.0.0.1:17080
/// rtmp_url = rtmp://127.0.0.1:11935/live
/// probe_url = rtmp://127.0.0.1:11935/probe   ; where the uplink test publishes
/// [test_pattern]
/// presence_file =           ; set: the test-pattern camera is plugged in while this file exists
/// busy = off                ; on: opening the test-pattern camera answers kErrDeviceBusy
/// [recording]
/// free_space_file =         ; set: local recordings read their volume's free space from it
/// ```
///
/// A value that does not parse keeps its default. Plain data; copy freely.
struct LibraryConfig {
    enum class Transport { Xmpp, Local };

    Transport transport = Transport::Xmpp;

    std::string xmppHost = "127.0.0.1";
    int xmppPort = 15222;
    std::string xmppDomain = "localhost";
    std::string mucDomain = "conference.localhost";
    std::string xmppResource = "avengine";

    bool publish = true;
    /// The platform's media service, which issues stream keys (no trailing slash).
    std::string serviceUrl = "http://127.0.0.1:17080";
    /// The media server's application where members publish and play (no trailing slash).
    std::string rtmpUrl = "rtmp://127.0.0.1:11935/live";
    /// The media server's application for uplink tests, which plays, records and relays
    /// nothing (no trailing slash).
    std::string probeUrl = "rtmp://127.0.0.1:11935/probe";

    /// Test hooks of the test-pattern camera: a file whose presence is the camera's (empty:
    /// always present), and a camera that another program seems to hold.
    std::string testPatternPresenceFile;
    bool testPatternBusy = false;
    /// Test hook of the local recording: a file holding the free space, in bytes, that the
    /// recordings see instead of their volume's (empty: the volume's).
    std::string recordingFreeSpaceFile;

    /// Reads `path` over the defaults; false (and the defaults) when it cannot be read.
    bool load(const std::string& path);

    /// The file in the current working directory.
    static LibraryConfig fromWorkingDirectory();
};

}  // namespace avengine
