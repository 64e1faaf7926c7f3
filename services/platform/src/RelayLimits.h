#pragma once

#include <imcore/IMMessage.h>

#include <cstddef>
#include <string>

namespace platform {

/// What the relay lets into a group: the limits the teacher's client applies on reception, so
/// that what the platform posts is shown as it was posted.
struct RelayLimits {
    /// A custom element's data larger than this is not relayed at all.
    static constexpr size_t kMaxDataBytes = 16 * 1024;
    /// Nicknames ("userNick") and chat lines (a "chat" element's "content") longer than these
    /// many characters are cut to end in "…".
    static constexpr size_t kMaxNickChars = 40;
    static constexpr size_t kMaxChatChars = 500;

    /// Applies the limits to every custom element of `message`. Returns false, with `error`
    /// saying why, when the message must not be relayed; a data text that is not a JSON object
    /// is left as it is.
    static bool apply(imcore::IMMessage& message, std::string& error);

    /// The first `maxChars` characters (code points) of the UTF-8 text `text`, the last of them
    /// "…" when anything was cut.
    static std::string cut(const std::string& text, size_t maxChars);
};

}  // namespace platform
