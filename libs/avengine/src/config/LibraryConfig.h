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

    /// Reads `path` over the defaults; false (and the defaults) when it cannot be read.
    bool load(const std::string& path);

    /// The file in the current working directory.
    static LibraryConfig fromWorkingDirectory();
};

}  // namespace avengine
