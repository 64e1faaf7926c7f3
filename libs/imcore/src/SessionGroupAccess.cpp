// Who may be in a group and who sent a message: groups are members-only, their members are
// named by the owner, the platform's service accounts are admins, and a message's sender is
// the account behind the occupant, as the group shows it, never the nickname it chose.

#include <algorithm>
#include <memory>
#include <utility>

#include "Engine.h"
#include "Session.h"
#include "imcore/IMErrors.h"

namespace imcore {

Session::Affiliations Session::affiliationsFor(const std::vector<std::string>& members,
                                               bool withServices) const {
    Affiliations grants;
    for (const std::string& member : members) {
        if (!isServiceAccount(member)) {
            grants.emplace_back(member, "member");
        }
    }
    for (const std::string& service : m_config.service_accounts) {
        if (withServices && service != m_identifier) {
            grants.emplace_back(service, "admin");
        }
    }
    return grants;
}

void Session::addGroupMembers(const std::string& groupId, const std::vector<std::string>& members,
                              Done ok, Fail fail) {
    if (!requireOnline(fail)) {
        return;
    }
    if (!isValidLocalPart(groupId) ||
        !std::all_of(members.begin(), members.end(), isValidLocalPart)) {
        fail(kIMErrInvalidParam, "malformed group id or member identifier");
        return;
    }
    const uint64_t id = m_pending.add(m_config.request_timeout_ms, std::move(fail));
    grantAffiliations(roomJid(groupId), affiliationsFor(members, false), id, [this, id, ok] {
        if (m_pending.take(id)) {
            ok();
        }
    });
}

void Session::grantAffiliations(const std::string& roomJid, const Affiliations& grants, uint64_t id,
                                std::function<void()> done) {
    if (grants.empty()) {
        done();
        return;
    }
    // One item per request: servers may read only the first item of a list.
    auto outstanding = std::make_shared<size_t>(grants.size());
    xmpp_ctx_t* ctx = Engine::instance().xmppContext();
    for (const auto& [account, affiliation] : grants) {
        Stanza query = newElement(ctx, "query", kMucAdminNs);
        Stanza item = newElement(ctx, "item");
        const std::string jid = account + "@" + m_config.domain;
        xmpp_stanza_set_attribute(item.get(), "jid", jid.c_str());
        xmpp_stanza_set_attribute(item.get(), "affiliation", affiliation);
        xmpp_stanza_add_child(query.get(), item.get());
        Stanza iq(xmpp_iq_new(ctx, "set", nullptr));
        xmpp_stanza_set_to(iq.get(), roomJid.c_str());
        xmpp_stanza_add_child(iq.get(), query.get());
        sendIq(std::move(iq), [this, id, done, outstanding](xmpp_stanza_t* reply, bool failed) {
            if (failed) {
                m_pending.fail(id, kIMErrServer, "cannot add members: " + errorCondition(reply));
                return;
            }
            // After a failure the request is answered already; the rest finds nothing to do.
            if (--*outstanding == 0 && m_pending.contains(id)) {
                done();
            }
        });
    }
}

void Session::configureGroup(const std::string& roomJid, std::optional<std::string> name,
                             IqReply reply) {
    xmpp_ctx_t* ctx = Engine::instance().xmppContext();
    Stanza ask(xmpp_iq_new(ctx, "get", nullptr));
    xmpp_stanza_set_to(ask.get(), roomJid.c_str());
    Stanza query = newElement(ctx, "query", kMucOwnerNs);
    xmpp_stanza_add_child(ask.get(), query.get());
    sendIq(std::move(ask), [this, roomJid, name, reply](xmpp_stanza_t* offered, bool failed) {
        if (failed) {
            reply(offered, true);
            return;
        }
        xmpp_ctx_t* ctx = Engine::instance().xmppContext();
        Stanza iq(xmpp_iq_new(ctx, "set", nullptr));
        xmpp_stanza_set_to(iq.get(), roomJid.c_str());
        Stanza form = groupConfigForm(ctx, name ? &*name : nullptr, offered);
        xmpp_stanza_add_child(iq.get(), form.get());
        sendIq(std::move(iq), reply);
    });
}

void Session::closeGroup(const std::string& roomJid, uint64_t id, std::function<void()> done) {
    // The service accounts become admins first: closing the group removes whoever is in it
    // without an affiliation, and the platform's relay must stay.
    grantAffiliations(roomJid, affiliationsFor({}, true), id, [this, roomJid, id, done] {
        configureGroup(roomJid, std::nullopt,
                       [this, roomJid, id, done](xmpp_stanza_t* reply, bool failed) {
                           if (!failed) {
                               done();
                               return;
                           }
                           // An open group must not be used as if it were closed.
                           sendPresence(roomJid + "/" + m_identifier, "unavailable", nullptr);
                           finishJoin(roomJid, id, kIMErrServer,
                                      "cannot close group: " + errorCondition(reply));
                       });
    });
}

void Session::noteOccupant(Room& room, const std::string& nick, xmpp_stanza_t* presence) {
    room.occupants[nick] = occupantItem(presence, m_config.domain).account;
}

std::string Session::senderAccount(const Room& room, const std::string& nick) const {
    auto it = room.occupants.find(nick);
    return it == room.occupants.end() ? std::string() : it->second;
}

bool Session::isServiceAccount(const std::string& account) const {
    const auto& services = m_config.service_accounts;
    return !account.empty() &&
           std::find(services.begin(), services.end(), account) != services.end();
}

}  // namespace imcore
