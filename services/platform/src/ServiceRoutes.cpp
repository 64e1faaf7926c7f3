// Small services: version record, notice, appointments, share code and error reports.
#include "RouteSupport.h"

namespace platform {

namespace {

using Result = std::pair<ApiReply, bool>;

// Cap on stored error reports; each report past it drops the oldest.
constexpr size_t kMaxErrorReports = 5000;

// The stored version record becomes the reply's data as it is.
ApiReply version(RouteContext& context) {
    return context.state.read([](const PlatformData& data) { return ApiReply::ok(data.version); });
}

ApiReply notice(RouteContext& context) {
    return context.state.read([](const PlatformData& data) {
        Json::Value out(Json::objectValue);
        out["title"] = data.notice.title;
        out["url"] = data.notice.url;
        return ApiReply::ok(out);
    });
}

/// The room whose current or any earlier broadcast carries `roomCode`.
const Room* roomByCode(const PlatformData& data, const std::string& roomCode) {
    // The first broadcast in list order that carries the code decides the room.
    for (const Live& live : data.lives) {
        if (live.roomCode == roomCode) {
            return data.roomById(live.roomId);
        }
    }
    return nullptr;
}

// Adds an appointment for a room found by any of its broadcast codes, after checking that the
// anchor may use the room and that the start lies ahead.
ApiReply addProgram(RouteContext& context, const Fields& fields) {
    if (auto missing = fields.require({"anchorId", "roomCode", "startTime"})) {
        return *missing;
    }
    // The time is parsed before the state lock is taken; only the comparison with now happens
    // inside it.
    int64_t start = 0;
    if (!parseLocalTime(fields.get("startTime"), start)) {
        return ApiReply::fail(codes::kInvalidField, "startTime must be yyyy-MM-dd hh:mm:ss");
    }
    // Every refusal returns false because nothing changed; only an added appointment returns true.
    return context.state.modify([&](PlatformData& data, std::vector<StateNotice>&) -> Result {
        const Room* room = roomByCode(data, fields.get("roomCode"));
        if (room == nullptr) {
            return {ApiReply::fail(codes::kUnknownRoom, "unknown room code"), false};
        }
        if (!PlatformData::mayUseRoom(*room, fields.get("anchorId"))) {
            return {ApiReply::fail(codes::kNotAllowed, "the room is not this user's"), false};
        }
        // A start equal to the current second is refused as well.
        if (start <= nowSeconds()) {
            return {ApiReply::fail(codes::kTimeNotInFuture, "the start time has passed"), false};
        }
        Appointment appointment;
        appointment.appointmentId = data.newId(50000);
        appointment.roomId = room->roomId;
        // The code is stored as the form gave it, which can be an earlier broadcast's code rather
        // than the room's current one.
        appointment.roomCode = fields.get("roomCode");
        appointment.anchorId = fields.get("anchorId");
        // Optional fields absent from the form are stored as empty texts.
        appointment.anchorName = fields.get("anchorName");
        appointment.channelId = fields.get("channelId");
        appointment.liveTitle = fields.get("liveTitle");
        appointment.startTime = fields.get("startTime");
        appointment.startEpoch = start;
        data.appointments.push_back(appointment);
        Json::Value out(Json::objectValue);
        out["appointmentId"] = appointment.appointmentId;
        return {ApiReply::ok(out), true};
    });
}

// Answers with the room's next future appointment, for an anchor allowed to use the room.
ApiReply bespeakInfo(RouteContext& context, const Fields& fields) {
    if (auto missing = fields.require({"anchorId", "roomCode"})) {
        return *missing;
    }
    return context.state.read([&](const PlatformData& data) {
        const Room* room = roomByCode(data, fields.get("roomCode"));
        if (room == nullptr) {
            return ApiReply::fail(codes::kUnknownRoom, "unknown room code");
        }
        if (!PlatformData::mayUseRoom(*room, fields.get("anchorId"))) {
            return ApiReply::fail(codes::kNotAllowed, "the room is not this user's");
        }
        // The room's next appointment still ahead; empty texts when there is none, so that the
        // client shows no appointment rather than the text "undefined".
        const int64_t now = nowSeconds();
        const Appointment* next = nullptr;
        // Looks for the earliest appointment of this room that starts strictly after now. On equal
        // start times, the one earlier in the list stays.
        for (const Appointment& appointment : data.appointments) {
            if (appointment.roomId == room->roomId && appointment.startEpoch > now &&
                (next == nullptr || appointment.startEpoch < next->startEpoch)) {
                next = &appointment;
            }
        }
        Json::Value out(Json::objectValue);
        out["liveTitle"] = next != nullptr ? next->liveTitle : std::string();
        out["startLiveTime"] = next != nullptr ? next->startTime : std::string();
        return ApiReply::ok(out);
    });
}

ApiReply qrcodeShare(RouteContext& context, const Fields& fields) {
    if (auto missing = fields.require({"userId", "liveId"})) {
        return *missing;
    }
    const std::string userId = fields.get("userId");
    const std::string liveId = fields.get("liveId");
    return context.state.read([&](const PlatformData& data) {
        // The broadcast is checked before the user, so when both are unknown the reply is
        // kUnknownLive.
        if (data.liveById(liveId) == nullptr) {
            return ApiReply::fail(codes::kUnknownLive, "unknown broadcast");
        }
        if (data.userById(userId) == nullptr) {
            return ApiReply::fail(codes::kUnknownUser, "unknown user");
        }
        // The address of a picture the client shows; served by this stand-in.
        return ApiReply::ok(context.baseUrl + "qrcode/" + liveId + "-" + userId + ".bmp");
    });
}

// Stores the whole form of an error report with a rising sequence number and the time it arrived.
ApiReply errorReport(RouteContext& context, const Fields& fields) {
    if (auto missing = fields.require({"errorCode", "errorType"})) {
        return *missing;
    }
    return context.state.modify([&](PlatformData& data, std::vector<StateNotice>&) -> Result {
        StoredPost post;
        // The next number follows the last stored report, so numbering keeps rising after old
        // reports are dropped. Example: once 5000 are stored, the next report gets 5001 and the
        // front one is erased.
        post.seq = data.errorReports.empty() ? 1 : data.errorReports.back().seq + 1;
        post.liveId = fields.get("liveId");
        post.receivedAt = nowSeconds();
        post.fields = fields.all();
        data.errorReports.push_back(std::move(post));
        // Reports are added one per call, so erasing a single front entry holds the count at the
        // cap.
        if (data.errorReports.size() > kMaxErrorReports) {
            data.errorReports.erase(data.errorReports.begin());
        }
        return {ApiReply::ok(), true};
    });
}

}  // namespace

// The handlers capture context by reference, so it must outlive the table. version and notice
// ignore the request's fields.
void addServiceRoutes(RouteTable& table, RouteContext& context) {
    table.add("system/version", [&context](const Fields&) { return version(context); });
    table.add("system/notice", [&context](const Fields&) { return notice(context); });
    table.add("liveProgram/addProgram",
              [&context](const Fields& f) { return addProgram(context, f); });
    table.add("live/bespeakInfo", [&context](const Fields& f) { return bespeakInfo(context, f); });
    table.add("system/qrcodeShare",
              [&context](const Fields& f) { return qrcodeShare(context, f); });
    table.add("system/errorMsg", [&context](const Fields& f) { return errorReport(context, f); });
}

}  // namespace platform
