// The CDN push and recording requests of the session store.
#include <chrono>
#include <imcore/IMIntManager.h>

#include "session/CUserInfo.h"

namespace {

// Builds the IM library's requests for the room's CDN push and recording, and sends them with the
// session store's callback members as receivers. Each request names the current audio/video room,
// and the room info is left default-built when the wrapper reports no room. The stop requests
// count themselves in mediaRequests and their callbacks count them answered, so the teardown can
// wait for them; starts are not counted.
imcore::IMRoomInfo currentRoom(const SdkWrapper& wrapper) {
    avengine::AVRoom::Info info;
    imcore::IMRoomInfo room;
    if (wrapper.roomInfo(info)) {
        room.room_id = info.roomId;
        room.relation_id = info.relationId;
    }
    return room;
}

imcore::IMStreamParam streamParam(const std::string& phone, int videoSrc, int encode) {
    imcore::IMStreamParam param;
    param.encode = encode;
    param.sdk_type = 1;
    // The service names the channel after the teacher and the system's millisecond tick.
    const auto tick = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    // The cast keeps the tick's low 32 bits. For example, a tick of 4294967396 ms becomes 100, so
    // phone "t" gives channel "t100".
    param.channel_name = phone + std::to_string(static_cast<uint32_t>(tick.count()));
    param.channel_desc = param.channel_name;
    param.video_src = videoSrc;
    return param;
}

imcore::IMRecordParam recordParam(const CUserInfo& session, bool start, int mode) {
    imcore::IMRecordParam param;
    // userId followed by liveId; StartRecord stores this same name in recordFileName.
    param.filename = session.userId + session.liveId;
    param.class_id = session.recordClassId;
    // Transcoding and screenshots are asked for only on start, and the stop request sends 0 for
    // both.
    param.is_transcode = start ? 1 : 0;
    param.is_screenshot = start ? 1 : 0;
    param.is_watermark = 0;
    param.sdk_type = 1;
    param.record_type = mode;
    return param;
}

}  // namespace

void CUserInfo::StartPush(int videoSrc, int encode) {
    // The room's stream carries the chosen picture from now on; the channel relays that stream.
    avWrapper.selectSendingSource(videoSrc == 1 ? avengine::kVideoSrcTypeScreen
                                                : avengine::kVideoSrcTypeCamera);
    imcore::IMIntManager::get().RequestMultiVideoStreamerStart(
        currentRoom(avWrapper), streamParam(phone, videoSrc, encode), &pushStartCallBack);
}

void CUserInfo::StopPush(int videoSrc, int encode, uint64_t channelId) {
    // Counted before sending, so an answer arriving at once on the library's thread cannot finish
    // a request that was never begun.
    mediaRequests.begin();
    imcore::IMIntManager::get().RequestMultiVideoStreamerStop(
        currentRoom(avWrapper), streamParam(phone, videoSrc, encode), {channelId},
        &pushStopCallBack);
}

void CUserInfo::StartRecord(int mode) {
    const imcore::IMRecordParam param = recordParam(*this, true, mode);
    recordFileName = param.filename;
    imcore::IMIntManager::get().RequestMultiVideoRecorderStart(currentRoom(avWrapper), param,
                                                              &recordStartCallBack);
}

void CUserInfo::StopRecord(int mode) {
    mediaRequests.begin();
    imcore::IMIntManager::get().RequestMultiVideoRecorderStop(
        currentRoom(avWrapper), recordParam(*this, false, mode), &recordStopCallBack);
}
