#pragma once

#include <strophe.h>

#include <memory>
#include <string>

#include "imcore/IMMessage.h"
#include "imcore/IMUser.h"

namespace imcore {

/// Namespace of the payload element that carries a custom element.
extern const char* const kCustomElemNs;
extern const char* const kMucNs;
extern const char* const kMucUserNs;
extern const char* const kMucOwnerNs;
extern const char* const kMucAdminNs;
extern const char* const kDiscoInfoNs;
extern const char* const kVCardNs;
extern const char* const kStanzaIdNs;
extern const char* const kStreamManagementNs;
extern const char* const kPingNs;
extern const char* const kDelayNs;

/// Owns one reference to a stanza.
struct StanzaRelease {
    void operator()(xmpp_stanza_t* stanza) const { xmpp_stanza_release(stanza); }
};
using Stanza = std::unique_ptr<xmpp_stanza_t, StanzaRelease>;

Stanza newElement(xmpp_ctx_t* ctx, const char* name, const char* ns = nullptr);
/// Appends <name>text</name> to `parent`, in namespace `ns` when given.
void addTextChild(xmpp_stanza_t* parent, const char* name, const std::string& text,
                  const char* ns = nullptr);
/// Text of the first child called `name`; empty when there is none.
std::string childText(xmpp_stanza_t* parent, const char* name);
std::string textOf(xmpp_stanza_t* element);
std::string attribute(xmpp_stanza_t* stanza, const char* name);

/// A groupchat message to `roomJid` carrying the elements of `msg` in order: each text element
/// as a <body>, each custom element as a payload in `kCustomElemNs` with <desc>, <data>, <ext>
/// and <sound>. It asks the server to keep it in the group's history even when it has no text,
/// so that a member who comes back after a cut can be sent what it missed.
Stanza encodeGroupMessage(xmpp_ctx_t* ctx, const std::string& roomJid, const std::string& id,
                          const IMMessage& msg);
/// The elements of a received message in document order; unknown children are skipped.
IMMessage decodeMessage(xmpp_stanza_t* message);

/// The nickname and face URL of a vCard (<NICKNAME>, <PHOTO><EXTVAL>).
IMProfile decodeVCard(xmpp_stanza_t* vcard);
/// A copy of `old` (may be null) with its nickname or face URL replaced; every other field of
/// the card is kept.
Stanza vCardWith(xmpp_ctx_t* ctx, xmpp_stanza_t* old, const std::string* nickName,
                 const std::string* faceUrl);

/// The owner's configuration form of a group: persistent, members-only, unlisted, members' real
/// addresses shown to members, no invitations by members; named `name` (null keeps the name).
/// The standard fields are always submitted, so that a server that cannot close a group refuses
/// the form; a server's own field (Prosody's ban on members' invitations) only when that
/// server's blank form, `offered`, has it: ejabberd refuses a form with a field it does not
/// know.
Stanza groupConfigForm(xmpp_ctx_t* ctx, const std::string* name, xmpp_stanza_t* offered);

/// Whether `text` may be the local part of an address (an identifier, a group id): what would
/// change its meaning there is refused rather than escaped.
bool isValidLocalPart(const std::string& text);

/// The condition of an error stanza (its <error/>'s first child other than <text/>), or
/// "undefined-condition".
std::string errorCondition(xmpp_stanza_t* stanza);

/// Whether a group presence carries the MUC status `code`.
bool hasStatusCode(xmpp_stanza_t* presence, const char* code);

/// Whether a group's disco#info reply shows it configured as groupConfigForm() does.
bool groupIsClosed(xmpp_stanza_t* discoInfo);

/// What an occupant's presence in a group says of it.
struct OccupantItem {
    /// The local part of the real address that the group shows (`<item jid=.../>`) when it
    /// belongs to `domain`; empty otherwise.
    std::string account;
    /// "owner", "admin", "member", "none" or "outcast"; empty when not given.
    std::string affiliation;
};
OccupantItem occupantItem(xmpp_stanza_t* presence, const std::string& domain);

}  // namespace imcore
