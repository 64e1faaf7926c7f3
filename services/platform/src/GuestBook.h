#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace platform {

/// A viewer of the watch page: an anonymous guest of one broadcast, known by an id the stand-in
/// gave him and a key that only his browser holds.
struct Guest {
    std::string guestId;  ///< decimal digits, 9xxxxx: unlike accounts and simulated viewers
    std::string key;      ///< 32 hex digits; proves the browser is this guest's
    std::string liveId;
    std::string name;
    std::string avatar;  ///< a picture served by the stand-in
};

/// The watch page's guests: who they are, whether the teacher expelled them, how many event
/// streams each has open (he is in the audience while one is) and how fast each may post.
///
/// Threading: every member may be called from any thread (one mutex). Nothing here touches the
/// platform's state; callers do, with what this answers.
class GuestBook {
public:
    /// Longest name and posted line, in characters (code points), after cleaning.
    static constexpr size_t kMaxNameChars = 20;
    static constexpr size_t kMaxLineChars = 200;
    /// Posting rate of one guest: a burst of this many, then one per interval.
    static constexpr int kPostBurst = 5;
    static constexpr std::chrono::milliseconds kPostInterval{1000};

    enum class Outcome { Ok, BadName, Expelled };

    /// `avatarBase`: the stand-in's base URL; guests' avatars are its generated pictures.
    explicit GuestBook(std::string avatarBase);

    /// The guest `guestId` of `liveId` when `key` is his (now named `name`), else a new guest.
    /// BadName: nothing left of the name after cleaning. Expelled: that guest was expelled.
    Outcome join(const std::string& liveId, const std::string& name, const std::string& guestId,
                 const std::string& key, Guest& guest);

    /// The guest when `guestId` is a guest of `liveId` and `key` his key (compared in constant
    /// time).
    std::optional<Guest> find(const std::string& liveId, const std::string& guestId,
                              const std::string& key) const;

    bool expelled(const std::string& guestId) const;
    /// Marks the guest expelled; false when `guestId` is no guest of `liveId`.
    bool expel(const std::string& liveId, const std::string& guestId);

    /// Counts an opened or closed event stream of the guest; returns how many are open now.
    int streamOpened(const std::string& guestId);
    int streamClosed(const std::string& guestId);
    bool watching(const std::string& guestId) const;

    /// Takes one post from the guest's allowance; false when he posts too fast.
    bool takePost(const std::string& guestId);

    /// Text as a guest may send it: not valid UTF-8 repaired, control characters and line
    /// breaks turned into blanks, characters that disguise text (C1 controls, zero-width space,
    /// direction overrides, byte-order mark) removed, blanks at both ends removed.
    static std::string clean(const std::string& text);
    static size_t characterCount(const std::string& utf8);

private:
    struct Entry {
        Guest guest;
        bool expelled = false;
        int openStreams = 0;
        double allowance = kPostBurst;
        std::chrono::steady_clock::time_point refilled;
    };

    const std::string m_avatarBase;
    mutable std::mutex m_mutex;
    std::map<std::string, Entry> m_guests;  ///< by guest id
    uint64_t m_nextId = 900001;
};

}  // namespace platform
