/*
 * Turns platform events into IM work. A user's login first provisions his IM account with the
 * signature the state holds at that moment. It then queues his admission to the group of every
 * room he assists. A stored chat or event is converted from its "content" envelope into an IM
 * message and queued for the broadcast's group. Every failure here is logged to stderr and nothing
 * is returned to the caller.
 */
#include "ImBridge.h"

#include "ImEnvelope.h"

#include <algorithm>
#include <iostream>

namespace platform {

ImBridge::ImBridge(PlatformState& state, const AccountProvisioner& provisioner, ImRelay& relay)
    : m_state(state), m_provisioner(provisioner), m_relay(relay) {}

void ImBridge::userSignIssued(const User& user) {
    // The lock covers both reading and provisioning, so the signature that is read is still the
    // newest when the provisioner gets it; a later login waits, then writes its own.
    std::lock_guard<std::mutex> lock(m_provisionMutex);
    // Reads the state's signature rather than `user.userSign`, because another login may have
    // replaced it in the meantime.
    const std::string current = m_state.read([&](const PlatformData& data) {
        const User* stored = data.userById(user.userId);
        return stored == nullptr ? std::string() : stored->userSign;
    });
    if (current.empty() || !m_provisioner.provision(user.userId, current)) {
        // The login is answered all the same; the client's IM login then fails and says so.
        std::cerr << "vantrel-platform: the IM account of user " << user.userId
                  << " could not be provisioned" << std::endl;
        return;
    }
    // The groups of the rooms this user assists; a group registered before his first login
    // (or before the relay could act) lets him in now.
    const std::vector<std::string> groups = m_state.read([&](const PlatformData& data) {
        std::vector<std::string> ids;
        // Each group is collected once, even when the user assists several rooms that share it;
        // rooms without a group are skipped.
        for (const Room& room : data.rooms) {
            const auto& assistants = room.assistantIds;
            if (!room.groupId.empty() &&
                std::find(assistants.begin(), assistants.end(), user.userId) != assistants.end() &&
                std::find(ids.begin(), ids.end(), room.groupId) == ids.end()) {
                ids.push_back(room.groupId);
            }
        }
        return ids;
    });
    for (const std::string& groupId : groups) {
        m_relay.addMembers(groupId, {user.userId});
    }
}

void ImBridge::groupRegistered(const std::string& groupId,
                               const std::vector<std::string>& members) {
    // An empty member list queues no job at all.
    if (!members.empty()) {
        m_relay.addMembers(groupId, members);
    }
}

void ImBridge::chatStored(const StoredPost& post, const std::string& groupId) {
    relayPost("chat", post, groupId);
}

void ImBridge::eventStored(const StoredPost& post, const std::string& groupId) {
    relayPost("event", post, groupId);
}

void ImBridge::relayPost(const char* origin, const StoredPost& post, const std::string& groupId) {
    if (groupId.empty()) {
        std::cerr << "vantrel-platform: broadcast " << post.liveId << " has no IM group; " << origin
                  << " " << post.seq << " not relayed" << std::endl;
        return;
    }
    // A post without a "content" field is logged with an empty error text, since
    // messageFromEnvelope never ran.
    const std::string* content = findField(post.fields, "content");
    imcore::IMMessage message;
    std::string error;
    if (content == nullptr || !messageFromEnvelope(*content, message, error)) {
        std::cerr << "vantrel-platform: " << origin << " " << post.seq << " not relayed: " << error
                  << std::endl;
        return;
    }
    m_relay.enqueue(origin, post.liveId, groupId, message);
}

}  // namespace platform
