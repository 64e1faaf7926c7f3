#pragma once

#include "PlatformModel.h"

#include <string>
#include <vector>

namespace platform {

/// Observer of the moments where the IM side and the media service attach: a login that issued
/// an IM user signature (the account must exist on the IM server with it), a chat post or event
/// that was stored (it must be relayed into the room's IM group), and a room's IM group that was
/// registered (the room's assistants must become members of it).
///
/// Threading: called on the server's pool threads, after the state lock was released, possibly
/// concurrently; implementations guard their own state. Arguments are copies.
class PlatformListener {
public:
    virtual ~PlatformListener() = default;

    virtual void userSignIssued(const User& user) = 0;
    virtual void chatStored(const StoredPost& post, const std::string& groupId) = 0;
    virtual void eventStored(const StoredPost& post, const std::string& groupId) = 0;
    /// `members`: platform user ids (their IM identifiers), possibly empty.
    virtual void groupRegistered(const std::string& groupId,
                                 const std::vector<std::string>& members) = 0;
};

}  // namespace platform
