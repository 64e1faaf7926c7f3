#pragma once

/// The version of this build ("1.2.1"): what the platform's version record is compared against
/// and what the web API requests name. Defined in ClientVersion.cpp, the only file that the
/// build's version reaches, so that a build differing only in its version relinks instead of
/// recompiling the client.
extern const char kClientVersion[];
