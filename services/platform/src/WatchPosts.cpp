// The watch page's guests: joining, posting chat lines and questions, and being in the audience.
#include "ApiServer.h"
#include "ImRelay.h"
#include "JsonText.h"
#include "PlatformState.h"
#include "RouteSupport.h"
#include "WatchRoutes.h"

#include <algorithm>

namespace platform {

namespace {

std::string text(const Json::Value& input, const char* name) {
    const Json::Value& value = input[name];
    // Missing or non-string members become empty strings, which the later checks treat as absent.
    return value.isString() ? value.asString() : std::string();
}

}  // namespace

// Resolves the broadcast from "params", then lets the guest book admit or reject the guest; the
// reply carries the id and key the page must send with every later post.
void WatchRoutes::join(const Json::Value& input, httplib::Response& response) {
    const std::optional<Broadcast> found = broadcast(text(input, "params"));
    if (!found) {
        sendWatchError(response, 404, "no-broadcast", "没有这个直播");
        return;
    }
    Guest guest;
    switch (m_guests.join(found->liveId, text(input, "name"), text(input, "guestId"),
                          text(input, "guestKey"), guest)) {
        case GuestBook::Outcome::BadName:
            sendWatchError(response, 400, "bad-name", "请先起一个名字");
            return;
        case GuestBook::Outcome::Expelled:
            sendWatchError(response, 403, "expelled", "你已被请出直播间");
            return;
        case GuestBook::Outcome::Ok:
            break;
    }
    // Only a guest who is already watching has their audience record refreshed with the new name;
    // joining alone does not add anyone to the audience.
    if (m_guests.watching(guest.guestId)) {
        setPresent(guest, true);  // the audience list takes the new name
    }
    Json::Value out(Json::objectValue);
    out["guestId"] = guest.guestId;
    out["guestKey"] = guest.key;
    out["name"] = guest.name;
    sendJson(response, out);
}

// Checks run in a fixed order, and takePost() is reached only after every other check passes, so a
// refused post never calls it.
void WatchRoutes::post(const Json::Value& input, bool question, httplib::Response& response) {
    const std::optional<Broadcast> found = broadcast(text(input, "params"));
    if (!found) {
        sendWatchError(response, 404, "no-broadcast", "没有这个直播");
        return;
    }
    const std::optional<Guest> guest =
        m_guests.find(found->liveId, text(input, "guestId"), text(input, "guestKey"));
    if (!guest) {
        sendWatchError(response, 403, "bad-guest", "请刷新页面后再试");
        return;
    }
    if (m_guests.expelled(guest->guestId)) {
        sendWatchError(response, 403, "expelled", "你已被请出直播间");
        return;
    }
    const std::string line = GuestBook::clean(text(input, "text"));
    if (line.empty()) {
        sendWatchError(response, 400, "empty", "请输入内容");
        return;
    }
    if (GuestBook::characterCount(line) > GuestBook::kMaxLineChars) {
        sendWatchError(response, 400, "too-long", "内容太长了，最多200个字");
        return;
    }
    if (muted(found->liveId, guest->guestId)) {
        sendWatchError(response, 403, "muted", "你已被老师禁言");
        return;
    }
    // Questions are accepted before the chat group exists but not once the broadcast is "over";
    // chat lines need a group.
    if (found->state == "over" || (!question && found->groupId.empty())) {
        sendWatchError(response, 409, "not-live", "直播还没开始或已经结束");
        return;
    }
    if (!question && m_relay == nullptr) {
        sendWatchError(response, 503, "no-chat", "聊天暂时不可用");
        return;
    }
    if (!m_guests.takePost(guest->guestId)) {
        sendWatchError(response, 429, "too-fast", "发言太快了，请稍后再试");
        return;
    }
    // The question is stored with orderSum -1, as the simulator stores its questions, but without
    // checking that the broadcast is still in the state.
    if (question) {
        Question asked;
        asked.liveId = found->liveId;
        asked.accountId = guest->guestId;
        asked.acountName = guest->name;
        asked.avatar = guest->avatar;
        asked.content = line;
        asked.askDate = formatLocalTime(nowSeconds());
        asked.orderSum = -1;
        m_state.modify([&](PlatformData& data, std::vector<StateNotice>&) {
            data.addQuestion(asked);
            return std::make_pair(0, true);
        });
    } else {
        // A viewer's chat line, in the form every viewer's line reaches the teacher.
        Json::Value data(Json::objectValue);
        data["userId"] = guest->guestId;
        data["userNick"] = guest->name;
        // Guests have no sex of their own, so "0" is always sent.
        data["sex"] = "0";
        data["userPic"] = guest->avatar;
        data["content"] = line;
        imcore::IMMessage message;
        message.AddElem(imcore::IMCustomElem(data.toStyledString(), "chat"));
        // "viewer" names the sender to the relay, while the simulator's messages use "simulator".
        m_relay->enqueue("viewer", found->liveId, found->groupId, message);
    }
    Json::Value out(Json::objectValue);
    out["ok"] = true;
    sendJson(response, out);
}

bool WatchRoutes::muted(const std::string& liveId, const std::string& guestId) const {
    return m_state.read([&](const PlatformData& data) {
        auto mutes = data.mutes.find(liveId);
        // mutes maps each live id to the ids muted in it; a broadcast with no entry has nobody
        // muted.
        return mutes != data.mutes.end() && mutes->second.count(guestId) > 0;
    });
}

void WatchRoutes::setPresent(const Guest& guest, bool present) {
    m_state.modify([&](PlatformData& data, std::vector<StateNotice>&) {
        auto it = std::find_if(data.viewers.begin(), data.viewers.end(), [&](const Viewer& v) {
            return v.liveId == guest.liveId && v.userId == guest.guestId;
        });
        if (it == data.viewers.end()) {
            // With no record and present false there is nothing to update, so no viewer record is
            // created for a guest who only leaves.
            if (!present) {
                return std::make_pair(0, false);
            }
            Viewer viewer;
            viewer.liveId = guest.liveId;
            viewer.userId = guest.guestId;
            viewer.sex = "0";
            data.viewers.push_back(viewer);
            it = std::prev(data.viewers.end());
        }
        // Name, avatar and presence are overwritten on every call, so a renamed guest's audience
        // entry follows the new name.
        it->nickName = guest.name;
        it->userAvatar = guest.avatar;
        it->present = present;
        return std::make_pair(0, true);
    });
}

}  // namespace platform
