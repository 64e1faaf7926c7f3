#pragma once

#include "AccountProvisioner.h"
#include "ImRelay.h"
#include "PlatformListener.h"
#include "PlatformState.h"

#include <mutex>

namespace platform {

/// Ties the platform's state to the IM server: a login's fresh user signature becomes the
/// password of that user's IM account before the login is answered, so that only the latest
/// signature logs in; a stored chat post or event is relayed into the broadcast's group; a
/// room's assistants are made members of its group (groups are members-only) when the group is
/// registered and again whenever an assistant logs in.
///
/// Threading: called on the server's pool threads (see PlatformListener). Provisioning runs one
/// at a time and always sets the signature the state holds at that moment, so two logins that
/// overtake each other still leave the account with the newest one. Relaying only queues.
/// Ownership: refers to the state, the provisioner and the relay, which outlive it.
class ImBridge : public PlatformListener {
public:
    ImBridge(PlatformState& state, const AccountProvisioner& provisioner, ImRelay& relay);

    void userSignIssued(const User& user) override;
    void chatStored(const StoredPost& post, const std::string& groupId) override;
    void eventStored(const StoredPost& post, const std::string& groupId) override;
    void groupRegistered(const std::string& groupId,
                         const std::vector<std::string>& members) override;

private:
    void relayPost(const char* origin, const StoredPost& post, const std::string& groupId);

    PlatformState& m_state;
    const AccountProvisioner& m_provisioner;
    ImRelay& m_relay;
    std::mutex m_provisionMutex;
};

}  // namespace platform
