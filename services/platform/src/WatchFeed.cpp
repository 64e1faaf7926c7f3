/*
 * Turns messages delivered to a broadcast's IM group, and the teacher's mute and expel events,
 * into watch-page events. messageDelivered maps each custom element through eventOf to a "chat" or
 * "notice" event. eventStored produces guest-targeted "muted" or "expelled" events. publish stamps
 * each event with a sequence number, keeps a bounded queue per broadcast and wakes waiters. A page
 * calls history() first to get recent lines and its cursor, then waitFor() repeatedly until
 * stop().
 */
#include "WatchFeed.h"

#include "FormBody.h"
#include "GuestBook.h"
#include "JsonText.h"
#include "PlatformState.h"

#include <algorithm>

namespace platform {

namespace {

// A missing member or one that is not a string gives an empty string, so a numeric "count" would
// show as empty.
std::string member(const Json::Value& data, const char* name) {
    const Json::Value& value = data[name];
    return value.isString() ? value.asString() : std::string();
}

}  // namespace

WatchFeed::WatchFeed(PlatformState& state, GuestBook& guests) : m_state(state), m_guests(guests) {}

void WatchFeed::messageDelivered(const std::string& liveId, const std::string& groupId,
                                 const imcore::IMMessage& message) {
    // Injected messages name only the group: the broadcast is the current one of its room.
    const std::string live = !liveId.empty() ? liveId : m_state.read([&](const PlatformData& data) {
        for (const Room& room : data.rooms) {
            if (room.groupId == groupId) {
                return room.liveId;
            }
        }
        return std::string();
    });
    if (live.empty()) {
        return;
    }
    for (int i = 0; i < message.GetElemCount(); ++i) {
        const imcore::IMElem* elem = message.GetElem(i);
        // Only custom elements carry page events; all other element types are skipped.
        if (elem->type() != imcore::kIMElemCustom) {
            continue;
        }
        const auto* custom = static_cast<const imcore::IMCustomElem*>(elem);
        WatchEvent event = eventOf(live, custom->desc(), custom->data());
        if (!event.name.empty()) {
            publish(live, std::move(event.name), std::move(event.data));
        }
    }
}

WatchEvent WatchFeed::eventOf(const std::string& liveId, const std::string& desc,
                              const std::string& dataText) const {
    WatchEvent event;
    Json::Value data;
    if (!parseJson(dataText, data) || !data.isObject()) {
        return event;
    }
    const std::string name = toValidUtf8(member(data, "userNick"));
    Json::Value out(Json::objectValue);
    if (desc == "chat") {
        const std::string userId = member(data, "userId");
        // The sender is "teacher" when they are the room's anchor, "assistant" when they are
        // listed among its assistants, and otherwise "viewer"; an unknown broadcast or room also
        // gives "viewer".
        const std::string role = m_state.read([&](const PlatformData& state) {
            const Live* live = state.liveById(liveId);
            const Room* room = live == nullptr ? nullptr : state.roomById(live->roomId);
            if (room != nullptr && room->anchorId == userId) {
                return "teacher";
            }
            if (room != nullptr && std::find(room->assistantIds.begin(), room->assistantIds.end(),
                                             userId) != room->assistantIds.end()) {
                return "assistant";
            }
            return "viewer";
        });
        event.name = "chat";
        out["userId"] = toValidUtf8(userId);
        out["name"] = name;
        out["avatar"] = toValidUtf8(member(data, "userPic"));
        out["text"] = toValidUtf8(member(data, "content"));
        out["role"] = role;
    } else if (desc == "newGift") {
        event.name = "notice";
        out["kind"] = "gift";
        // The gift text uses the giftName and count members, not the '#'-joined content.
        out["text"] = name + " 送了 " + toValidUtf8(member(data, "giftName")) + " * " +
                      toValidUtf8(member(data, "count"));
    } else if (desc == "sendRedpack") {
        event.name = "notice";
        out["kind"] = "redpacket";
        out["text"] = toValidUtf8(member(data, "sendUserNick")) + " 发了一个红包";
    } else if (desc == "room") {
        // An arrival is announced when the second "&" piece of its content is "2".
        const std::string content = member(data, "content");
        const size_t first = content.find('&');
        // For "843710003&2&Grace" the first '&' is at 9 and the next two characters are "2&", so
        // it matches; "x&20&..." fails because its third character is '0'.
        if (first == std::string::npos || content.compare(first + 1, 2, "2&") != 0) {
            return event;
        }
        event.name = "notice";
        out["kind"] = "arrival";
        out["text"] = name + " 来了";
    } else {
        return event;
    }
    // Only notices carry the name as a member of its own; chat events already have one.
    if (event.name == "notice") {
        out["name"] = name;
    }
    event.data = writeCompact(out);
    return event;
}

void WatchFeed::eventStored(const StoredPost& post, const std::string&) {
    const std::string* type = findField(post.fields, "msgType");
    const std::string* target = findField(post.fields, "toUser");
    // A post without both msgType and toUser produces no event.
    if (type == nullptr || target == nullptr) {
        return;
    }
    if (*type == "SHUT") {
        publish(post.liveId, "muted", "{\"muted\":true}", *target);
    } else if (*type == "OUT" && m_guests.expel(post.liveId, *target)) {
        publish(post.liveId, "expelled", "{}", *target);
    }
}

void WatchFeed::publish(const std::string& liveId, std::string name, std::string data,
                        std::string guestId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The sequence number is taken under the lock from one counter shared by all broadcasts, so
    // numbers rise strictly and a single broadcast's numbers have gaps.
    WatchEvent event{m_nextSeq++, std::move(name), std::move(data), std::move(guestId)};
    if (event.name == "chat" || event.name == "notice") {
        // The sequence number lets a reconnected page drop lines it has shown already.
        Json::Value withSeq;
        parseJson(event.data, withSeq);
        withSeq["seq"] = Json::UInt64(event.seq);
        event.data = writeCompact(withSeq);
    }
    std::deque<WatchEvent>& events = m_events[liveId];
    events.push_back(std::move(event));
    // Only the newest 300 events are kept, so a stream that falls further behind than that never
    // sees the dropped ones.
    while (events.size() > kKeptEvents) {
        events.pop_front();
    }
    m_changed.notify_all();
}

std::vector<WatchEvent> WatchFeed::history(const std::string& liveId, uint64_t& cursor) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The cursor becomes the newest number overall, so waitFor() returns only events published
    // after this call.
    cursor = m_nextSeq - 1;
    std::vector<WatchEvent> lines;
    auto it = m_events.find(liveId);
    if (it == m_events.end()) {
        return lines;
    }
    // Walks from the newest event, keeps at most 50 chat lines and notices meant for everyone,
    // then reverses them so the oldest comes first; guest-targeted events and "muted"/"expelled"
    // events never appear here.
    for (auto event = it->second.rbegin();
         event != it->second.rend() && lines.size() < kHistoryLines; ++event) {
        if (event->guestId.empty() && (event->name == "chat" || event->name == "notice")) {
            lines.push_back(*event);
        }
    }
    std::reverse(lines.begin(), lines.end());
    return lines;
}

std::vector<WatchEvent> WatchFeed::waitFor(const std::string& liveId, const std::string& guestId,
                                           uint64_t& cursor, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    std::vector<WatchEvent> found;
    // Runs under the lock at the start and on each wakeup. The cursor advances to the newest
    // number even when nothing matched, so later passes skip events that belong to other
    // broadcasts. For example, with cursor 10, event 11 as a public chat and event 12 as "muted"
    // for g2, guest g1 gets event 11 and the cursor becomes 12.
    auto collect = [&] {
        if (m_stopping) {
            return true;
        }
        auto it = m_events.find(liveId);
        if (it != m_events.end()) {
            for (const WatchEvent& event : it->second) {
                if (event.seq > cursor && (event.guestId.empty() || event.guestId == guestId)) {
                    found.push_back(event);
                }
            }
        }
        cursor = m_nextSeq - 1;
        return !found.empty();
    };
    // On timeout or after stop() the result is empty, with the cursor still advanced.
    m_changed.wait_for(lock, timeout, collect);
    return found;
}

void WatchFeed::stop() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The flag is set under the lock so every waiter's predicate sees it once notified.
    m_stopping = true;
    m_changed.notify_all();
}

bool WatchFeed::stopped() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stopping;
}

}  // namespace platform
