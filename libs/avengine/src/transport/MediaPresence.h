#pragma once

#include <optional>
#include <string>

#include "transport/StropheHandles.h"

namespace avengine::xmpp {

/// The namespace of the element a member's room presence carries its media in.
inline constexpr char kMediaNs[] = "urn:vantrel:avengine:media:0";

/// What a member sends into the room, as its presence announces it.
struct MemberMedia {
    bool audio = false;
    bool camera = false;
    bool screen = false;
    /// The member's stream on the media server; empty for none.
    std::string stream;

    bool operator==(const MemberMedia& other) const {
        return audio == other.audio && camera == other.camera && screen == other.screen &&
               stream == other.stream;
    }
};

/// `<media xmlns='urn:vantrel:avengine:media:0' audio='0|1' camera='0|1' screen='0|1'
/// stream='name'/>` (stream left out when empty).
Stanza encodeMedia(xmpp_ctx_t* ctx, const MemberMedia& media);

/// The media element of a presence. Nothing when it has none or when the element is
/// malformed: a flag missing or other than "0"/"1", or a stream name that is not plain
/// [A-Za-z0-9_-]. A malformed element is ignored whole, never partly applied.
std::optional<MemberMedia> decodeMedia(xmpp_stanza_t* presence);

}  // namespace avengine::xmpp
