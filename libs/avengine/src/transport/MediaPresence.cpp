/*
 * Writes and reads the media element that a member's room presence carries, as libstrophe stanzas.
 * encodeMedia builds it from a MemberMedia. decodeMedia finds it by name and namespace in a
 * presence and rebuilds the MemberMedia. For a plain or empty stream name, the decoded value
 * equals what was encoded.
 */
#include "transport/MediaPresence.h"

#include "RoomTransport.h"

namespace avengine::xmpp {
namespace {

constexpr char kElement[] = "media";

bool readFlag(xmpp_stanza_t* element, const char* name, bool& flag) {
    const char* value = xmpp_stanza_get_attribute(element, name);
    if (!value) {
        return false;
    }
    const std::string text(value);
    // Only the exact texts "0" and "1" count as flags. "true", "" or " 1" make decodeMedia reject
    // the whole element.
    if (text != "0" && text != "1") {
        return false;
    }
    flag = text == "1";
    return true;
}

}  // namespace

Stanza encodeMedia(xmpp_ctx_t* ctx, const MemberMedia& media) {
    Stanza element(xmpp_stanza_new(ctx));
    xmpp_stanza_set_name(element.get(), kElement);
    xmpp_stanza_set_ns(element.get(), kMediaNs);
    xmpp_stanza_set_attribute(element.get(), "audio", media.audio ? "1" : "0");
    xmpp_stanza_set_attribute(element.get(), "camera", media.camera ? "1" : "0");
    xmpp_stanza_set_attribute(element.get(), "screen", media.screen ? "1" : "0");
    if (!media.stream.empty()) {
        xmpp_stanza_set_attribute(element.get(), "stream", media.stream.c_str());
    }
    return element;
}

std::optional<MemberMedia> decodeMedia(xmpp_stanza_t* presence) {
    xmpp_stanza_t* element = xmpp_stanza_get_child_by_name_and_ns(presence, kElement, kMediaNs);
    if (!element) {
        return std::nullopt;
    }
    MemberMedia media;
    if (!readFlag(element, "audio", media.audio) || !readFlag(element, "camera", media.camera) ||
        !readFlag(element, "screen", media.screen)) {
        return std::nullopt;
    }
    // A missing stream attribute and an empty one both leave the stream empty, which means none.
    if (const char* stream = xmpp_stanza_get_attribute(element, "stream")) {
        media.stream = stream;
        if (!media.stream.empty() && !isPlainStreamName(media.stream)) {
            return std::nullopt;
        }
    }
    return media;
}

}  // namespace avengine::xmpp
