#pragma once

#include <json/json.h>

#include <string>

namespace platform {

/// A family of admin routes added by a part of the stand-in that is switched on by an option (the
/// IM side, the media service). The admin surface asks its extensions in turn for every admin
/// path it does not know itself.
///
/// Threading: called from the server's pool threads, possibly concurrently.
class AdminExtension {
public:
    virtual ~AdminExtension() = default;

    /// Handles `method` on `route` (the path after "admin/") with the parsed JSON body `input`
    /// (an empty object for bodiless requests). Returns false when the route is not its own;
    /// otherwise fills `data`, or `error` to answer "10002" with HTTP 400.
    virtual bool handleAdmin(const std::string& method, const std::string& route,
                             const Json::Value& input, Json::Value& data, std::string& error) = 0;
};

}  // namespace platform
