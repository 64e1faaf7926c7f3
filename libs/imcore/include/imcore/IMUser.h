#pragma once

#include <string>

namespace imcore {

/// Who logs in. `identifier` is the account; the other members are accepted for compatibility
/// with callers that fill them and are not sent to the server.
struct IMUser {
    std::string account_type;
    std::string app_id_at_3rd;
    std::string identifier;
};

/// The public profile of an account as stored on the server.
struct IMProfile {
    std::string identifier;
    std::string nick_name;
    std::string face_url;
};

}  // namespace imcore
