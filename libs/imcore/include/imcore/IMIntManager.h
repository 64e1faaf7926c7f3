#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imcore/IMCallBack.h"
#include "imcore/IMExport.h"

namespace imcore {

/// The audio/video room a push or recording belongs to.
struct IMRoomInfo {
    uint32_t room_id = 0;
    uint32_t relation_id = 0;
};

/// What to push to the content-delivery network.
struct IMStreamParam {
    int encode = 0;
    int sdk_type = 0;
    std::string channel_name;
    std::string channel_desc;
    std::string push_password;
    /// 0 camera, 1 desktop.
    int video_src = 0;
    /// Seconds the channel may stay unused before the service closes it; 0 for its default.
    int expire_seconds = 0;
};

/// One way to play a pushed stream.
struct IMLiveUrl {
    int encode_type = 0;
    std::string url;
    int rate_type = 0;
};

/// Answer to a push start.
struct IMStreamRsp {
    std::vector<IMLiveUrl> urls;
    uint64_t channel_id = 0;
    uint32_t tape_id = 0;
};

/// What to record.
struct IMRecordParam {
    std::string filename;
    int class_id = 0;
    int is_transcode = 0;
    int is_screenshot = 0;
    int is_watermark = 0;
    std::vector<std::string> tags;
    int sdk_type = 0;
    int record_type = 0;
};

/// Push and record requests of the logged-in session of `IMManager`, sent to the media service
/// (`IMConfig::media_url`). Same contract as every request: any thread, one answer on the
/// library's thread, `kIMErrNotLoggedIn` before login, `kIMErrTimeout`, `kIMErrCancelled`;
/// a failing or malformed service answers `kIMErrMediaService` (or the service's own non-zero
/// code with its message). Callbacks are not owned.
class IMCORE_API IMIntManager {
public:
    static IMIntManager& get();

    void RequestMultiVideoStreamerStart(const IMRoomInfo& room, const IMStreamParam& param,
                                        IMValueCallBack<IMStreamRsp>* cb);
    void RequestMultiVideoStreamerStop(const IMRoomInfo& room, const IMStreamParam& param,
                                       const std::vector<uint64_t>& channelIds, IMCallBack* cb);
    void RequestMultiVideoRecorderStart(const IMRoomInfo& room, const IMRecordParam& param,
                                        IMCallBack* cb);
    /// Answers the names of the files the recording produced.
    void RequestMultiVideoRecorderStop(const IMRoomInfo& room, const IMRecordParam& param,
                                       IMValueCallBack<std::vector<std::string>>* cb);

private:
    IMIntManager() = default;
};

}  // namespace imcore
