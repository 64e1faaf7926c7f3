#pragma once

#include <memory>

#include "Session.h"
#include "imcore/IMClient.h"

namespace imcore {

/// Lets the manager classes reach the session behind a client without widening its interface.
struct IMClientAccess {
    static std::shared_ptr<Session> session(const IMClient& client) { return client.m_session; }
};

}  // namespace imcore
