// The login: checks the salted password digest and hands out the user's profile, the room
// assigned to him with its current broadcast, and a fresh IM user signature.
#include "Crypto.h"
#include "RouteSupport.h"

namespace platform {

namespace {

const Room* assignedRoom(const PlatformData& data, const std::string& userId) {
    for (const Room& room : data.rooms) {
        if (room.anchorId == userId) {
            return &room;
        }
    }
    for (const Room& room : data.rooms) {
        if (PlatformData::mayUseRoom(room, userId)) {
            return &room;
        }
    }
    return nullptr;
}

ApiReply login(RouteContext& context, const Fields& fields) {
    if (auto missing = fields.require({"phone", "pwd"})) {
        return *missing;
    }
    const std::string phone = fields.get("phone");
    const std::string digest = fields.get("pwd");
    // A fresh signature for every login, drawn outside the lock.
    const std::string userSign = randomHex(32);
    return context.state.modify([&](PlatformData& data, std::vector<StateNotice>& notices) {
        User* user = data.userByPhone(phone);
        // Unknown phone and wrong digest answer alike, so the reply does not reveal accounts.
        if (user == nullptr || user->pwdDigest.empty() ||
            !constantTimeEquals(user->pwdDigest, digest)) {
            return std::make_pair(
                ApiReply::fail(codes::kLoginRefused, "wrong phone number or password"), false);
        }
        user->userSign = userSign;
        Json::Value out(Json::objectValue);
        out["userSign"] = user->userSign;
        out["avatar"] = user->avatar;
        out["isTeacher"] = user->isTeacher;
        out["isAssistant"] = user->isAssistant;
        out["userId"] = user->userId;
        out["nickName"] = user->nickName;
        out["phone"] = user->phone;
        out["userCode"] = user->userCode;
        out["sex"] = user->sex;
        out["isNoChat"] = user->isNoChat;
        out["isNoWatch"] = user->isNoWatch;
        out["isNoLvie"] = user->isNoLvie;
        out["isNoVoice"] = user->isNoVoice;
        std::string roomId, roomCode, state, groupId, liveId, channelId, liveTitle;
        if (const Room* room = assignedRoom(data, user->userId)) {
            roomId = room->roomId;
            groupId = room->groupId;
            channelId = room->channelId;
            liveTitle = room->title;
            if (const Live* live = data.liveById(room->liveId)) {
                liveId = live->liveId;
                roomCode = live->roomCode;
                state = live->state;
                if (!live->title.empty()) {
                    liveTitle = live->title;
                }
            }
        }
        out["roomId"] = roomId;
        out["roomCode"] = roomCode;
        out["roomState"] = state;
        out["groupId"] = groupId;
        out["actState"] = state;
        out["liveId"] = liveId;
        out["channelId"] = channelId;
        out["liveTitle"] = liveTitle;
        notices.push_back({StateNotice::Kind::UserSignIssued, *user, {}, {}, {}});
        // The signature lives in memory only, so nothing needs saving.
        return std::make_pair(ApiReply::ok(out), false);
    });
}

}  // namespace

void addSignRoutes(RouteTable& table, RouteContext& context) {
    table.add("sign/pcLogin", [&context](const Fields& fields) { return login(context, fields); });
}

}  // namespace platform
