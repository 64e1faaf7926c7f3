#pragma once

#include <string>

/// Result of an IM group creation: on success `code` is 0 and `msg` holds the new group id.
struct ErrorInfo {
    int code = 0;
    std::string msg;
};
