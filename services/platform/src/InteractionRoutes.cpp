// The live interaction: chat and event posts (validated, stored, announced for relaying), the
// question list and its handling, the audience, the statistics and the mute check.
#include "JsonText.h"
#include "RouteSupport.h"

#include <algorithm>

namespace platform {

namespace {

using Result = std::pair<ApiReply, bool>;

// Posts kept per kind; older ones go first so a long demo cannot exhaust memory.
constexpr size_t kMaxStoredPosts = 5000;

// Builds the refusal form of a modify callback's result; the false flag reports that the data was
// left unchanged, as every refusal in this file does.
Result refuse(const char* code, const char* msg) {
    return {ApiReply::fail(code, msg), false};
}

// Appends the post, then trims from the front once more than kMaxStoredPosts are held: the 5001st
// post removes exactly one, the oldest.
void storePost(std::vector<StoredPost>& posts, StoredPost post) {
    posts.push_back(std::move(post));
    if (posts.size() > kMaxStoredPosts) {
        posts.erase(posts.begin(), posts.begin() + (posts.size() - kMaxStoredPosts));
    }
}

// Numbers follow the newest stored post, so they keep rising after trimming removes old ones; an
// empty list starts at 1, and chats and events count separately.
uint64_t nextSeq(const std::vector<StoredPost>& posts) {
    return posts.empty() ? 1 : posts.back().seq + 1;
}

/// Checks that `liveId` exists and `userId` may speak in its room.
const char* checkSender(PlatformData& data, const std::string& liveId, const std::string& userId,
                        Live*& live) {
    // Returns null when the sender may speak, otherwise the error code; `live` is set as soon as
    // the broadcast is found, even when the room check then fails, and a broadcast whose room is
    // gone counts as not allowed.
    live = data.liveById(liveId);
    if (live == nullptr) {
        return codes::kUnknownLive;
    }
    const Room* room = data.roomById(live->roomId);
    if (room == nullptr || !PlatformData::mayUseRoom(*room, userId)) {
        return codes::kNotAllowed;
    }
    return nullptr;
}

// The content is checked before the state is modified, so a malformed post is refused without
// touching the data; the stored post keeps every request field, not only the required ones.
ApiReply chat(RouteContext& context, const Fields& fields) {
    // "roomId" carries the broadcast's live id.
    if (auto missing = fields.require({"roomId", "fromUserId", "msgType", "content"})) {
        return *missing;
    }
    Json::Value content;
    if (!parseJson(fields.get("content"), content) || !content.isArray()) {
        return ApiReply::fail(codes::kInvalidField, "content must be a JSON array");
    }
    return context.state.modify(
        [&](PlatformData& data, std::vector<StateNotice>& notices) -> Result {
            Live* live = nullptr;
            if (const char* code =
                    checkSender(data, fields.get("roomId"), fields.get("fromUserId"), live)) {
                return refuse(code, "the sender may not post to this broadcast");
            }
            StoredPost post{nextSeq(data.chats), live->liveId, nowSeconds(), fields.all()};
            // The notice gets its own copy of the post before the post is moved into storage, and
            // carries the broadcast's group id so the post can be relayed to that group.
            notices.push_back({StateNotice::Kind::ChatStored, {}, post, live->groupId, {}});
            storePost(data.chats, std::move(post));
            return {ApiReply::ok(), true};
        });
}

// SHUT mutes `toUser` for this broadcast and OUT marks it absent from the audience; both are then
// stored and announced like chat posts.
ApiReply event(RouteContext& context, const Fields& fields) {
    if (auto missing = fields.require({"liveId", "fromUserId", "msgType", "toUser", "content"})) {
        return *missing;
    }
    const std::string type = fields.get("msgType");
    if (type != "SHUT" && type != "OUT") {
        return ApiReply::fail(codes::kInvalidField, "msgType must be SHUT or OUT");
    }
    Json::Value content;
    if (!parseJson(fields.get("content"), content) || !content.isArray()) {
        return ApiReply::fail(codes::kInvalidField, "content must be a JSON array");
    }
    return context.state.modify(
        [&](PlatformData& data, std::vector<StateNotice>& notices) -> Result {
            Live* live = nullptr;
            if (const char* code =
                    checkSender(data, fields.get("liveId"), fields.get("fromUserId"), live)) {
                return refuse(code, "the sender may not act on this broadcast");
            }
            const std::string target = fields.get("toUser");
            if (type == "SHUT") {
                // Mutes are keyed by live id, so a new broadcast of the same room starts with
                // nobody muted; muting someone twice changes nothing.
                data.mutes[live->liveId].insert(target);
            } else {
                // Every audience entry of the target in this broadcast is marked absent but kept,
                // so its gifts still count in liveDataInfo; a target not in the audience only gets
                // the event stored.
                for (Viewer& viewer : data.viewers) {
                    if (viewer.liveId == live->liveId && viewer.userId == target) {
                        viewer.present = false;
                    }
                }
            }
            StoredPost post{nextSeq(data.events), live->liveId, nowSeconds(), fields.all()};
            notices.push_back({StateNotice::Kind::EventStored, {}, post, live->groupId, {}});
            storePost(data.events, std::move(post));
            return {ApiReply::ok(), true};
        });
}

ApiReply askQueList(RouteContext& context, const Fields& fields) {
    if (auto missing = fields.require({"liveId", "pageSize", "pageNumber"})) {
        return *missing;
    }
    int64_t pageSize = 0;
    int64_t pageNumber = 0;
    // pageSize must lie in 1..1000; pageNumber may be 0, which the next step maps to the first
    // page.
    if (!parseInteger(fields.get("pageSize"), pageSize) || pageSize < 1 || pageSize > 1000 ||
        !parseInteger(fields.get("pageNumber"), pageNumber) || pageNumber < 0) {
        return ApiReply::fail(codes::kInvalidField, "pageSize must be 1 to 1000, pageNumber >= 0");
    }
    // Pages count from 1; the client asks for page 0, which is the first page as well.
    const int64_t page = std::max<int64_t>(pageNumber, 1);
    const std::string state = fields.get("state");
    const std::string liveId = fields.get("liveId");
    return context.state.read([&](const PlatformData& data) {
        if (data.liveById(liveId) == nullptr) {
            return ApiReply::fail(codes::kUnknownLive, "unknown broadcast");
        }
        // total and done count every question of the broadcast whatever the filter; only `listed`
        // follows `state`.
        int total = 0;
        int done = 0;
        std::vector<const Question*> listed;
        for (const Question& question : data.questions) {
            if (question.liveId != liveId) {
                continue;
            }
            ++total;
            // Only "0" counts as open; any other status, not just "1" or "2", counts as handled.
            const bool open = question.dealStatue == "0";
            done += open ? 0 : 1;
            // "1" lists the open questions (the teacher's work list), "2" the handled ones.
            if (state.empty() || (state == "1" && open) || (state == "2" && !open) ||
                (state != "1" && state != "2")) {
                // An empty or unrecognised state lists every question of the broadcast.
                listed.push_back(&question);
            }
        }
        Json::Value pageItems(Json::arrayValue);
        // Example: pageSize 10 and page 3 give first 20, so entries 20 to 29 are returned; a page
        // past the end returns an empty dataObject but still reports the counts.
        const size_t first = static_cast<size_t>((page - 1) * pageSize);
        for (size_t i = first; i < listed.size() && i < first + static_cast<size_t>(pageSize);
             ++i) {
            const Question& question = *listed[i];
            Json::Value item(Json::objectValue);
            item["askId"] = question.askId;
            item["accountId"] = question.accountId;
            item["content"] = question.content;
            item["askDate"] = question.askDate;
            item["avatar"] = question.avatar;
            item["acountName"] = question.acountName;
            item["orderSum"] = question.orderSum;
            pageItems.append(item);
        }
        Json::Value out(Json::objectValue);
        out["totalCount"] = total;
        out["doneCount"] = done;
        out["noneCount"] = total - done;
        // Rounds up over the filtered list: 25 listed at size 10 give 3 pages, none listed give 0.
        out["totalPage"] = static_cast<int>((listed.size() + pageSize - 1) / pageSize);
        out["pageNumber"] = static_cast<int>(page);
        out["pageSize"] = static_cast<int>(pageSize);
        out["dataObject"] = pageItems;
        return ApiReply::ok(out);
    });
}

// A question leaves "0" once, to "1" or "2"; any later attempt is refused with kQuestionDealt, so
// the first handler stored in dealtBy stays. The question must belong to the named broadcast.
ApiReply askQueDeal(RouteContext& context, const Fields& fields) {
    if (auto missing = fields.require({"liveId", "askId", "dealStatue", "acceptUserId"})) {
        return *missing;
    }
    const std::string status = fields.get("dealStatue");
    if (status != "1" && status != "2") {
        return ApiReply::fail(codes::kInvalidField,
                              "dealStatue must be 1 (ignore) or 2 (answered)");
    }
    return context.state.modify([&](PlatformData& data, std::vector<StateNotice>&) -> Result {
        Live* live = nullptr;
        if (const char* code =
                checkSender(data, fields.get("liveId"), fields.get("acceptUserId"), live)) {
            return refuse(code, "the user may not handle questions of this broadcast");
        }
        // The sender check uses acceptUserId, so only a user allowed in the broadcast's room may
        // handle its questions.
        Question* question = data.questionById(fields.get("askId"));
        if (question == nullptr || question->liveId != live->liveId) {
            return refuse(codes::kUnknownQuestion, "unknown question");
        }
        if (question->dealStatue != "0") {
            return refuse(codes::kQuestionDealt, "the question was handled already");
        }
        question->dealStatue = status;
        question->dealtBy = fields.get("acceptUserId");
        return {ApiReply::ok(), true};
    });
}

ApiReply livingMembers(RouteContext& context, const Fields& fields) {
    if (auto missing = fields.require({"liveId"})) {
        return *missing;
    }
    const std::string liveId = fields.get("liveId");
    return context.state.read([&](const PlatformData& data) {
        if (data.liveById(liveId) == nullptr) {
            return ApiReply::fail(codes::kUnknownLive, "unknown broadcast");
        }
        // Absent viewers are left out; they still count toward the coins in liveDataInfo.
        std::vector<const Viewer*> viewers;
        for (const Viewer& viewer : data.viewers) {
            if (viewer.liveId == liveId && viewer.present) {
                viewers.push_back(&viewer);
            }
        }
        // Biggest spenders first: the client shows the head of the list as the top givers.
        std::stable_sort(viewers.begin(), viewers.end(), [](const Viewer* a, const Viewer* b) {
            // Strictly greater, so under the stable sort equal spenders keep their stored order.
            return a->thisCostCount > b->thisCostCount;
        });
        Json::Value list(Json::arrayValue);
        for (const Viewer* viewer : viewers) {
            Json::Value item(Json::objectValue);
            item["userId"] = viewer->userId;
            item["nickName"] = viewer->nickName;
            item["userAvatar"] = viewer->userAvatar;
            item["sex"] = viewer->sex;
            item["thisCostCount"] = Json::Int64(viewer->thisCostCount);
            list.append(item);
        }
        Json::Value out(Json::objectValue);
        // total is the number of present viewers listed, not every viewer ever seen.
        out["total"] = static_cast<int>(viewers.size());
        out["list"] = list;
        return ApiReply::ok(out);
    });
}

ApiReply liveDataInfo(RouteContext& context, const Fields& fields) {
    if (auto missing = fields.require({"liveId"})) {
        return *missing;
    }
    const std::string liveId = fields.get("liveId");
    return context.state.read([&](const PlatformData& data) {
        if (data.liveById(liveId) == nullptr) {
            return ApiReply::fail(codes::kUnknownLive, "unknown broadcast");
        }
        int64_t coin = 0;
        // online counts only present viewers, while coin sums every entry of the broadcast.
        int64_t online = 0;
        for (const Viewer& viewer : data.viewers) {
            // Gifts count whether their givers are still here or not.
            if (viewer.liveId == liveId) {
                coin += viewer.thisCostCount;
                online += viewer.present ? 1 : 0;
            }
        }
        // A statistics entry overrides each figure it holds at zero or above; a negative value
        // keeps the computed one, e.g. coin -1 with allOnLine 50 reports the summed coins and 50
        // online.
        auto forced = data.statistics.find(liveId);
        if (forced != data.statistics.end()) {
            coin = forced->second.coin >= 0 ? forced->second.coin : coin;
            online = forced->second.allOnLine >= 0 ? forced->second.allOnLine : online;
        }
        Json::Value out(Json::objectValue);
        out["coin"] = Json::Int64(coin);
        out["allOnLine"] = Json::Int64(online);
        return ApiReply::ok(out);
    });
}

ApiReply isNoChat(RouteContext& context, const Fields& fields) {
    if (auto missing = fields.require({"liveId", "memberId"})) {
        return *missing;
    }
    const std::string liveId = fields.get("liveId");
    const std::string memberId = fields.get("memberId");
    return context.state.read([&](const PlatformData& data) {
        if (data.liveById(liveId) == nullptr) {
            return ApiReply::fail(codes::kUnknownLive, "unknown broadcast");
        }
        auto mutes = data.mutes.find(liveId);
        // A broadcast with no mute set at all answers false.
        const bool muted = mutes != data.mutes.end() && mutes->second.count(memberId) > 0;
        // The client compares the text of "data" with "true".
        return ApiReply::ok(muted ? "true" : "false");
    });
}

}  // namespace

// Each handler captures `context` by reference, so the context must outlive the table.
void addInteractionRoutes(RouteTable& table, RouteContext& context) {
    table.add("imvisitor/chat", [&context](const Fields& f) { return chat(context, f); });
    table.add("imvisitor/event", [&context](const Fields& f) { return event(context, f); });
    table.add("live/askQueList", [&context](const Fields& f) { return askQueList(context, f); });
    table.add("live/askQueDeal", [&context](const Fields& f) { return askQueDeal(context, f); });
    table.add("viewMember/livingMember",
              [&context](const Fields& f) { return livingMembers(context, f); });
    table.add("live/liveDataInfo",
              [&context](const Fields& f) { return liveDataInfo(context, f); });
    table.add("live/isNoChat", [&context](const Fields& f) { return isNoChat(context, f); });
}

}  // namespace platform
