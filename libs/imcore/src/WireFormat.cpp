/*
 * Builds and reads the XMPP stanzas the session exchanges, using libstrophe. Group messages are
 * encoded with their text and custom elements in order and decoded back from the same shape.
 * vCards are read for a profile and rebuilt with one or two fields changed. The group owner's form
 * is filled in, and the replies of multi-user chat are parsed for error conditions, status codes,
 * closed-group features and the account behind an occupant. The other files call these functions
 * as plain helpers; none of them keeps state between calls.
 */
#include "WireFormat.h"

#include <cstring>

namespace imcore {

const char* const kCustomElemNs = "urn:vantrel:imcore:custom:0";
const char* const kMucNs = "http://jabber.org/protocol/muc";
const char* const kMucUserNs = "http://jabber.org/protocol/muc#user";
const char* const kMucOwnerNs = "http://jabber.org/protocol/muc#owner";
const char* const kMucAdminNs = "http://jabber.org/protocol/muc#admin";
const char* const kDiscoInfoNs = "http://jabber.org/protocol/disco#info";
const char* const kVCardNs = "vcard-temp";
const char* const kStanzaIdNs = "urn:xmpp:sid:0";
const char* const kStreamManagementNs = "urn:xmpp:sm:3";
const char* const kPingNs = "urn:xmpp:ping";
const char* const kDelayNs = "urn:xmpp:delay";

namespace {

const char* const kHintsNs = "urn:xmpp:hints";
const char* const kFallbackNs = "urn:xmpp:fallback:0";

}  // namespace

// A null `ns` sets no namespace on the element, so it is serialised without its own xmlns.
Stanza newElement(xmpp_ctx_t* ctx, const char* name, const char* ns) {
    Stanza element(xmpp_stanza_new(ctx));
    xmpp_stanza_set_name(element.get(), name);
    if (ns != nullptr) {
        xmpp_stanza_set_ns(element.get(), ns);
    }
    return element;
}

// Empty text gives an empty element rather than one with an empty text node. The element is
// appended after the parent's existing children, so the order of calls fixes the order on the
// wire.
void addTextChild(xmpp_stanza_t* parent, const char* name, const std::string& text,
                  const char* ns) {
    xmpp_ctx_t* ctx = xmpp_stanza_get_context(parent);
    Stanza element = newElement(ctx, name, ns);
    if (!text.empty()) {
        Stanza node(xmpp_stanza_new(ctx));
        xmpp_stanza_set_text_with_size(node.get(), text.data(), text.size());
        xmpp_stanza_add_child(element.get(), node.get());
    }
    xmpp_stanza_add_child(parent, element.get());
}

// libstrophe allocates the returned text from the stanza's context, so it is copied and then
// released with that context. A null element and an element with no text both give an empty
// string.
std::string textOf(xmpp_stanza_t* element) {
    if (element == nullptr) {
        return {};
    }
    char* text = xmpp_stanza_get_text(element);
    if (text == nullptr) {
        return {};
    }
    std::string result(text);
    xmpp_free(xmpp_stanza_get_context(element), text);
    return result;
}

// Takes the first child with this name in any namespace; a missing child gives an empty string.
std::string childText(xmpp_stanza_t* parent, const char* name) {
    return textOf(xmpp_stanza_get_child_by_name(parent, name));
}

// An absent attribute and an empty one both come back as "", so callers cannot tell them apart.
std::string attribute(xmpp_stanza_t* stanza, const char* name) {
    const char* value = xmpp_stanza_get_attribute(stanza, name);
    return value != nullptr ? value : "";
}

// Example: [text "hi", custom desc "img", text "ok"] becomes <text>hi</text>, <custom>,
// <text>ok</text>, then <body>hi\nok</body>, <fallback/> and <store/>. Custom elements alone, with
// descs "a" and "b", give the body "[a][b]". Without custom elements, each text element becomes
// its own <body> in order.
Stanza encodeGroupMessage(xmpp_ctx_t* ctx, const std::string& roomJid, const std::string& id,
                          const IMMessage& msg) {
    Stanza message = newElement(ctx, "message");
    xmpp_stanza_set_type(message.get(), "groupchat");
    xmpp_stanza_set_to(message.get(), roomJid.c_str());
    xmpp_stanza_set_id(message.get(), id.c_str());
    // This first pass is needed because the choice between <body> and <text> has to be made before
    // any element is written.
    bool hasCustom = false;
    for (int i = 0; i < msg.GetElemCount(); ++i) {
        hasCustom = hasCustom || msg.GetElem(i)->type() == kIMElemCustom;
    }
    // ejabberd re-serialises a message with <body> after every extension element, so that a
    // body's place among custom elements is lost there, and keeps no group history of a message
    // without a body. A message with custom elements therefore carries its texts as <text>
    // elements of our namespace in their places, and a body marked as a fallback (XEP-0428)
    // for the server and for readers that know only the body: its texts, else the custom
    // elements' descriptions.
    std::string fallback;
    std::string descriptions;
    for (int i = 0; i < msg.GetElemCount(); ++i) {
        const IMElem* elem = msg.GetElem(i);
        if (elem->type() == kIMElemText) {
            const std::string& text = static_cast<const IMTextElem*>(elem)->content();
            if (!hasCustom) {
                addTextChild(message.get(), "body", text);
                continue;
            }
            addTextChild(message.get(), "text", text, kCustomElemNs);
            fallback += fallback.empty() ? text : "\n" + text;
        } else if (elem->type() == kIMElemCustom) {
            const auto* custom = static_cast<const IMCustomElem*>(elem);
            Stanza payload = newElement(ctx, "custom", kCustomElemNs);
            addTextChild(payload.get(), "desc", custom->desc());
            addTextChild(payload.get(), "data", custom->data());
            addTextChild(payload.get(), "ext", custom->ext());
            addTextChild(payload.get(), "sound", custom->sound());
            xmpp_stanza_add_child(message.get(), payload.get());
            descriptions += "[" + custom->desc() + "]";
        }
    }
    if (hasCustom) {
        addTextChild(message.get(), "body", fallback.empty() ? descriptions : fallback);
        Stanza marker = newElement(ctx, "fallback", kFallbackNs);
        xmpp_stanza_add_child(message.get(), marker.get());
    }
    // A processing hint that asks the server to store the message even if it would otherwise skip
    // it.
    Stanza store = newElement(ctx, "store", kHintsNs);
    xmpp_stanza_add_child(message.get(), store.get());
    return message;
}

namespace {

bool inCustomNs(xmpp_stanza_t* child) {
    const char* ns = xmpp_stanza_get_ns(child);
    return ns != nullptr && std::strcmp(ns, kCustomElemNs) == 0;
}

}  // namespace

// Elements come back in document order. Children outside these three cases, such as <store/>,
// <fallback/> or a delay stamp, are ignored. With the fallback marker present, every <body> is
// skipped, so the encoder's output decodes back to the elements it started from.
IMMessage decodeMessage(xmpp_stanza_t* message) {
    // A body marked as a fallback only repeats what the elements of our namespace carry.
    const bool bodyIsFallback = xmpp_stanza_get_child_by_ns(message, kFallbackNs) != nullptr;
    IMMessage msg;
    for (xmpp_stanza_t* child = xmpp_stanza_get_children(message); child != nullptr;
         child = xmpp_stanza_get_next(child)) {
        const char* name = xmpp_stanza_get_name(child);
        if (name == nullptr) {
            continue;
        }
        if (std::strcmp(name, "body") == 0 && !bodyIsFallback) {
            msg.AddElem(IMTextElem(textOf(child)));
        } else if (std::strcmp(name, "text") == 0 && inCustomNs(child)) {
            msg.AddElem(IMTextElem(textOf(child)));
        } else if (std::strcmp(name, "custom") == 0 && inCustomNs(child)) {
            msg.AddElem(IMCustomElem(childText(child, "data"), childText(child, "desc"),
                                     childText(child, "ext"), childText(child, "sound")));
        }
    }
    return msg;
}

// Only the nickname and an external photo URL are read. A PHOTO that carries no EXTVAL leaves
// face_url empty, and a null card gives an empty profile.
IMProfile decodeVCard(xmpp_stanza_t* vcard) {
    IMProfile profile;
    if (vcard == nullptr) {
        return profile;
    }
    profile.nick_name = childText(vcard, "NICKNAME");
    xmpp_stanza_t* photo = xmpp_stanza_get_child_by_name(vcard, "PHOTO");
    if (photo != nullptr) {
        profile.face_url = childText(photo, "EXTVAL");
    }
    return profile;
}

// Keeps every element child of the old card except those being replaced; text nodes such as
// whitespace between elements are dropped. A null pointer keeps the old field, while an empty
// string writes an empty one. The new NICKNAME and PHOTO are appended after the copied fields.
Stanza vCardWith(xmpp_ctx_t* ctx, xmpp_stanza_t* old, const std::string* nickName,
                 const std::string* faceUrl) {
    Stanza card = newElement(ctx, "vCard", kVCardNs);
    if (old != nullptr) {
        for (xmpp_stanza_t* child = xmpp_stanza_get_children(old); child != nullptr;
             child = xmpp_stanza_get_next(child)) {
            const char* name = xmpp_stanza_get_name(child);
            const bool replaced =
                name != nullptr && ((nickName != nullptr && std::strcmp(name, "NICKNAME") == 0) ||
                                    (faceUrl != nullptr && std::strcmp(name, "PHOTO") == 0));
            if (!replaced && xmpp_stanza_is_tag(child)) {
                Stanza copy(xmpp_stanza_copy(child));
                xmpp_stanza_add_child(card.get(), copy.get());
            }
        }
    }
    if (nickName != nullptr) {
        addTextChild(card.get(), "NICKNAME", *nickName);
    }
    if (faceUrl != nullptr) {
        Stanza photo = newElement(ctx, "PHOTO");
        addTextChild(photo.get(), "EXTVAL", *faceUrl);
        xmpp_stanza_add_child(card.get(), photo.get());
    }
    return card;
}

namespace {

// Appends one field with a single value, in the shape of a submitted data form.
void addField(xmpp_stanza_t* form, const char* var, const std::string& value) {
    Stanza field = newElement(xmpp_stanza_get_context(form), "field");
    xmpp_stanza_set_attribute(field.get(), "var", var);
    addTextChild(field.get(), "value", value);
    xmpp_stanza_add_child(form, field.get());
}

// False when there is no query, no data form, or no field with this var.
bool formOffers(xmpp_stanza_t* query, const char* var) {
    xmpp_stanza_t* form =
        query == nullptr ? nullptr : xmpp_stanza_get_child_by_ns(query, "jabber:x:data");
    for (xmpp_stanza_t* field = form == nullptr ? nullptr : xmpp_stanza_get_children(form);
         field != nullptr; field = xmpp_stanza_get_next(field)) {
        const char* name = xmpp_stanza_get_attribute(field, "var");
        if (name != nullptr && std::strcmp(name, var) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

// A null `name` sends no room-name field, so the group keeps the name it has. These settings match
// what groupIsClosed checks: members only, not public (hidden) and occupants' addresses visible to
// anyone (non-anonymous).
Stanza groupConfigForm(xmpp_ctx_t* ctx, const std::string* name, xmpp_stanza_t* offered) {
    Stanza query = newElement(ctx, "query", kMucOwnerNs);
    Stanza form = newElement(ctx, "x", "jabber:x:data");
    xmpp_stanza_set_type(form.get(), "submit");
    addField(form.get(), "FORM_TYPE", "http://jabber.org/protocol/muc#roomconfig");
    if (name != nullptr) {
        addField(form.get(), "muc#roomconfig_roomname", *name);
    }
    addField(form.get(), "muc#roomconfig_persistentroom", "1");
    addField(form.get(), "muc#roomconfig_publicroom", "0");
    addField(form.get(), "muc#roomconfig_membersonly", "1");
    addField(form.get(), "muc#roomconfig_whois", "anyone");
    // Members must not let others in: the standard field and the one Prosody reads.
    addField(form.get(), "muc#roomconfig_allowinvites", "0");
    // Sent only when the form the group offered lists this field, so it is never submitted to a
    // server that did not offer it.
    const char* const prosodyMemberInvites =
        "{http://prosody.im/protocol/muc}roomconfig_allowmemberinvites";
    if (formOffers(xmpp_stanza_get_child_by_ns(offered, kMucOwnerNs), prosodyMemberInvites)) {
        addField(form.get(), prosodyMemberInvites, "0");
    }
    xmpp_stanza_add_child(query.get(), form.get());
    return query;
}

// Length must be 1 to 1023 bytes. Control bytes, space, DEL and the listed punctuation are
// refused, while bytes of 0x80 and above pass unchecked. Example: "alice" passes; "a b" and "a@b"
// fail.
bool isValidLocalPart(const std::string& text) {
    if (text.empty() || text.size() > 1023) {
        return false;
    }
    for (unsigned char c : text) {
        if (c <= 0x20 || c == 0x7f || std::strchr("\"&'/:<>@", c) != nullptr) {
            return false;
        }
    }
    return true;
}

// The condition is the first child of <error> that is not <text>. Example:
// <error><item-not-found/><text>gone</text></error> gives "item-not-found". A reply without a
// condition gives "undefined-condition".
std::string errorCondition(xmpp_stanza_t* stanza) {
    xmpp_stanza_t* error = xmpp_stanza_get_child_by_name(stanza, "error");
    if (error != nullptr) {
        for (xmpp_stanza_t* child = xmpp_stanza_get_children(error); child != nullptr;
             child = xmpp_stanza_get_next(child)) {
            const char* name = xmpp_stanza_get_name(child);
            if (name != nullptr && std::strcmp(name, "text") != 0) {
                return name;
            }
        }
    }
    return "undefined-condition";
}

// Compares each <status> code attribute as a string with `code`, inside the multi-user-chat user
// extension only.
bool hasStatusCode(xmpp_stanza_t* presence, const char* code) {
    xmpp_stanza_t* x = xmpp_stanza_get_child_by_name_and_ns(presence, "x", kMucUserNs);
    if (x == nullptr) {
        return false;
    }
    for (xmpp_stanza_t* child = xmpp_stanza_get_children(x); child != nullptr;
         child = xmpp_stanza_get_next(child)) {
        const char* name = xmpp_stanza_get_name(child);
        if (name != nullptr && std::strcmp(name, "status") == 0 &&
            attribute(child, "code") == code) {
            return true;
        }
    }
    return false;
}

// All three features must be advertised; any one of them missing counts as open, and so does a
// reply without a disco#info query.
bool groupIsClosed(xmpp_stanza_t* discoInfo) {
    xmpp_stanza_t* query = xmpp_stanza_get_child_by_name_and_ns(discoInfo, "query", kDiscoInfoNs);
    if (query == nullptr) {
        return false;
    }
    bool membersOnly = false;
    bool hidden = false;
    bool nonAnonymous = false;
    for (xmpp_stanza_t* child = xmpp_stanza_get_children(query); child != nullptr;
         child = xmpp_stanza_get_next(child)) {
        const char* name = xmpp_stanza_get_name(child);
        if (name == nullptr || std::string(name) != "feature") {
            continue;
        }
        const std::string feature = attribute(child, "var");
        membersOnly = membersOnly || feature == "muc_membersonly";
        hidden = hidden || feature == "muc_hidden";
        nonAnonymous = nonAnonymous || feature == "muc_nonanonymous";
    }
    return membersOnly && hidden && nonAnonymous;
}

OccupantItem occupantItem(xmpp_stanza_t* presence, const std::string& domain) {
    xmpp_stanza_t* x = xmpp_stanza_get_child_by_name_and_ns(presence, "x", kMucUserNs);
    xmpp_stanza_t* item = x == nullptr ? nullptr : xmpp_stanza_get_child_by_name(x, "item");
    if (item == nullptr) {
        return {};
    }
    OccupantItem occupant;
    occupant.affiliation = attribute(item, "affiliation");
    const std::string jid = attribute(item, "jid");
    const std::string bare = jid.substr(0, jid.find('/'));
    const size_t at = bare.find('@');
    if (at != 0 && at != std::string::npos &&
        bare.compare(at + 1, std::string::npos, domain) == 0) {
        occupant.account = bare.substr(0, at);
    }
    return occupant;
}

}  // namespace imcore
