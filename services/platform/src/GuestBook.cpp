/*
 * Tracks anonymous guests of lives in a map keyed by guest id, guarded by one mutex. join cleans
 * and trims the name. It then either renews a known guest whose live and key match or issues a new
 * sequential id with a random key. The other methods check keys, expel guests, count open streams
 * and rate-limit posts for each guest. Expulsion is sticky: rejoining with the same id and key
 * reports Expelled, while a join without them makes a new guest.
 */
#include "GuestBook.h"

#include "Crypto.h"
#include "JsonText.h"

#include <algorithm>

namespace platform {

GuestBook::GuestBook(std::string avatarBase) : m_avatarBase(std::move(avatarBase)) {}

namespace {

/// Decodes the code point at `i` of valid UTF-8 and moves `i` past it.
char32_t nextCodePoint(const std::string& text, size_t& i) {
    // The lead byte gives the length, and each continuation byte adds six bits. For "é" (C3 A9),
    // the length is 2 and the mask 0x7F>>2 = 0x1F gives 3, so (3<<6)|0x29 = 0xE9. The bound on i+k
    // stops a short tail from reading past the end.
    const auto lead = static_cast<unsigned char>(text[i]);
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length && i + k < text.size(); ++k) {
        code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    i += length;
    return code;
}

/// Characters that would let a line or a name look other than it is where it is shown: C1
/// controls, zero-width space, direction overrides and isolates, the byte-order mark.
bool isDeceptive(char32_t code) {
    return (code >= 0x80 && code <= 0x9F) || code == 0x200B || (code >= 0x202A && code <= 0x202E) ||
           (code >= 0x2066 && code <= 0x2069) || code == 0xFEFF;
}

}  // namespace

std::string GuestBook::clean(const std::string& text) {
    const std::string valid = toValidUtf8(text);
    std::string out;
    out.reserve(valid.size());
    for (size_t i = 0; i < valid.size();) {
        const size_t start = i;
        const char32_t code = nextCodePoint(valid, i);
        // Control characters and line or paragraph separators become a space, so "a\nb" shows as
        // "a b". Deceptive code points are dropped entirely, and all others are copied byte for
        // byte.
        if (code < 0x20 || code == 0x7F || code == 0x2028 || code == 0x2029) {
            out.push_back(' ');
        } else if (!isDeceptive(code)) {
            out.append(valid, start, i - start);
        }
    }
    // An empty or all-space result comes back empty, which join rejects as BadName.
    const size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

size_t GuestBook::characterCount(const std::string& utf8) {
    // Counts code points as the bytes that are not 10xxxxxx continuation bytes.
    return static_cast<size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

GuestBook::Outcome GuestBook::join(const std::string& liveId, const std::string& name,
                                   const std::string& guestId, const std::string& key,
                                   Guest& guest) {
    const std::string cleaned = clean(name);
    if (cleaned.empty()) {
        return Outcome::BadName;
    }
    // A longer name is cut rather than refused: the page limits it already, so only a hand-made
    // request gets here.
    std::string shown = cleaned;
    if (characterCount(shown) > kMaxNameChars) {
        size_t chars = 0;
        size_t end = 0;
        // The post-increment breaks at the lead byte of the character just past the limit, so
        // exactly kMaxNameChars characters remain. With a limit of 2, "abc" stops at "c" and keeps
        // "ab".
        for (; end < shown.size(); ++end) {
            if ((static_cast<unsigned char>(shown[end]) & 0xC0) != 0x80 &&
                chars++ == kMaxNameChars) {
                break;
            }
        }
        shown.resize(end);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    auto known = m_guests.find(guestId);
    // An entry is reused only when the id, the live and the key all match. Any mismatch creates a
    // new guest rather than touching the existing entry.
    if (known != m_guests.end() && known->second.guest.liveId == liveId &&
        constantTimeEquals(known->second.guest.key, key)) {
        if (known->second.expelled) {
            return Outcome::Expelled;
        }
        // A rejoin keeps the id and key and only renames the guest.
        known->second.guest.name = shown;
        guest = known->second.guest;
        return Outcome::Ok;
    }
    Entry entry;
    entry.guest.guestId = std::to_string(m_nextId++);
    entry.guest.key = randomHex(16);
    entry.guest.liveId = liveId;
    entry.guest.name = shown;
    entry.guest.avatar = m_avatarBase + "img/guest-" + entry.guest.guestId + ".bmp";
    entry.refilled = std::chrono::steady_clock::now();
    guest = entry.guest;
    m_guests.emplace(guest.guestId, std::move(entry));
    return Outcome::Ok;
}

std::optional<Guest> GuestBook::find(const std::string& liveId, const std::string& guestId,
                                     const std::string& key) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_guests.find(guestId);
    if (it == m_guests.end() || it->second.guest.liveId != liveId ||
        !constantTimeEquals(it->second.guest.key, key)) {
        return std::nullopt;
    }
    return it->second.guest;
}

bool GuestBook::expelled(const std::string& guestId) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_guests.find(guestId);
    return it != m_guests.end() && it->second.expelled;
}

bool GuestBook::expel(const std::string& liveId, const std::string& guestId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_guests.find(guestId);
    if (it == m_guests.end() || it->second.guest.liveId != liveId) {
        return false;
    }
    it->second.expelled = true;
    return true;
}

int GuestBook::streamOpened(const std::string& guestId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_guests.find(guestId);
    // An unknown guest gives 0 and creates no entry.
    return it == m_guests.end() ? 0 : ++it->second.openStreams;
}

int GuestBook::streamClosed(const std::string& guestId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_guests.find(guestId);
    // An unmatched close leaves the count at zero instead of going negative.
    if (it == m_guests.end() || it->second.openStreams == 0) {
        return 0;
    }
    return --it->second.openStreams;
}

bool GuestBook::watching(const std::string& guestId) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_guests.find(guestId);
    return it != m_guests.end() && it->second.openStreams > 0;
}

bool GuestBook::takePost(const std::string& guestId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_guests.find(guestId);
    if (it == m_guests.end()) {
        return false;
    }
    Entry& entry = it->second;
    const auto now = std::chrono::steady_clock::now();
    // A token bucket. Elapsed time divided by kPostInterval is the number of posts earned, capped
    // at kPostBurst. If the interval were 2 s, 5 s would earn 2.5 posts. The refill time moves
    // forward even when the post is refused, since the earned amount has already been added.
    const double earned = std::chrono::duration<double>(now - entry.refilled) /
                          std::chrono::duration<double>(kPostInterval);
    entry.allowance = std::min<double>(kPostBurst, entry.allowance + earned);
    entry.refilled = now;
    if (entry.allowance < 1) {
        return false;
    }
    entry.allowance -= 1;
    return true;
}

}  // namespace platform
