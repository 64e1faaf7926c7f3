#pragma once

#include <string>
#include <vector>

#include "imcore/IMExport.h"

namespace imcore {

/// Where the library finds its servers and how long it waits for them.
///
/// `IMManager::Init` reads it from "imcore.ini" in the current working directory (section
/// "[server]", keys "host", "port", "domain", "muc_domain", "media_url", "resource",
/// "request_timeout_ms", "ping_interval_ms", "ping_timeout_ms", "reconnect_base_ms",
/// "reconnect_max_ms", "service_accounts" as a comma-separated list, "tls", "ca_file"); keys
/// that are missing keep
/// the defaults below. A program or test may instead hand a complete configuration to
/// `IMManager::setConfig` or to an `IMClient`.
struct IMConfig {
    std::string host = "127.0.0.1";
    int port = 15222;
    /// XMPP domain of the accounts: an identifier logs in as identifier@domain.
    std::string domain = "localhost";
    /// Domain of the multi-user chat service holding the groups.
    std::string muc_domain = "conference.localhost";
    /// Base URL of the media service for push and record requests; paths below it start with
    /// "/media/".
    std::string media_url = "http://127.0.0.1:17080";
    /// Resource of every session. One fixed resource makes a second login of the same account
    /// replace the first, which is then told it was forced offline.
    std::string resource = "imcore";
    /// Time a request may wait for its answer before it fails with `kIMErrTimeout`.
    int request_timeout_ms = 10000;
    /// A connection that has carried nothing for this long is asked for an answer (an XMPP
    /// ping); one that does not answer within `ping_timeout_ms` counts as lost. Together they
    /// bound how long a link that stays open but forwards nothing goes unnoticed.
    int ping_interval_ms = 10000;
    int ping_timeout_ms = 5000;
    /// First pause before reconnecting after a lost connection; each failed attempt doubles it
    /// up to `reconnect_max_ms`. Every pause is spread by up to a quarter either way.
    int reconnect_base_ms = 1000;
    int reconnect_max_ms = 30000;
    /// Identifiers of the platform's own accounts, which speak in every group on behalf of its
    /// users. A group that the session creates (or owns and closes down) makes them admins;
    /// messages from them are marked `IMMessage::fromService()`.
    std::vector<std::string> service_accounts = {"platform-relay"};
    /// TLS on the stream to the XMPP server, which carries the user signature as password:
    /// "auto" requires it unless `host` is a loopback address (127.0.0.0/8, "::1", "localhost"),
    /// where the stream stays plain; "required" always requires it; "off" never uses it. With TLS
    /// the server's certificate must be valid for `domain` and chain to a trusted authority, else
    /// the login fails with `kIMErrNetwork`; there is no fallback to a plain stream.
    std::string tls = "auto";
    /// File (PEM) of the authorities that the server's certificate must chain to; empty: the
    /// system's.
    std::string ca_file;

    /// Whether the stream must be encrypted, as `tls` and `host` decide.
    IMCORE_API bool requiresTls() const;

    /// Reads `path`; returns false when the file cannot be read, leaving this unchanged.
    /// Malformed values are ignored key by key.
    IMCORE_API bool loadIni(const std::string& path);
};

}  // namespace imcore
