#pragma once

#include "PlatformModel.h"

#include <string>

namespace platform {

/// The data file: the platform's state as one JSON object (format in the README).
class DataFile {
public:
    /// Reads `path`. Users given with "password" get their digest computed with `salt`; the
    /// password itself is not kept. False with `error` set when the file is unreadable or invalid.
    static bool load(const std::string& path, const std::string& salt, PlatformData& data,
                     std::string& error);

    /// Writes `data` to `path` atomically: a temporary file beside it, flushed, then renamed over
    /// it, so a crash leaves either the old or the new file. Signatures and archives are not saved.
    static bool save(const PlatformData& data, const std::string& path, std::string& error);

    /// The demo: teacher 13900000001 and assistant 13900000002 (password "demo1234"), three rooms
    /// of the teacher, one of them over, a few questions and viewers, a notice and a version
    /// record. `baseUrl` ("http://127.0.0.1:PORT/") addresses the notice page the stand-in serves.
    static PlatformData builtInDemo(const std::string& salt, const std::string& baseUrl);

    static Json::Value toJson(const PlatformData& data);
    static bool fromJson(const Json::Value& json, const std::string& salt, PlatformData& data,
                         std::string& error);
};

}  // namespace platform
