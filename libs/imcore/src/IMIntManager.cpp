/*
 * Sends start and stop requests for multi-video streaming and recording to the media service
 * through the session, and parses their JSON replies. Each public method calls withSession, which
 * on the engine's thread registers the request with the session (addMediaRequest, given the
 * failure function) and obtains an id. The send step then builds a body of identifier, room and
 * param and posts it with a reply handler. A reply handler settles a malformed reply as failed
 * through the session's pending table. Otherwise it calls the caller's OnSuccess only when
 * pending().take(id) returns true. IMIntManager itself holds no state and is a function-local
 * singleton.
 */
#include "imcore/IMIntManager.h"

#include <json/value.h>

#include "Engine.h"
#include "IMClientAccess.h"
#include "Session.h"
#include "imcore/IMClient.h"
#include "imcore/IMErrors.h"
#include "imcore/IMManager.h"

namespace imcore {

namespace {

Json::Value roomJson(const IMRoomInfo& room) {
    Json::Value json;
    json["roomId"] = room.room_id;
    json["relationId"] = room.relation_id;
    return json;
}

Json::Value streamJson(const IMStreamParam& param) {
    Json::Value json;
    json["encode"] = param.encode;
    json["sdkType"] = param.sdk_type;
    json["channelName"] = param.channel_name;
    json["channelDesc"] = param.channel_desc;
    json["pushPassword"] = param.push_password;
    json["videoSource"] = param.video_src;
    json["expireSeconds"] = param.expire_seconds;
    return json;
}

Json::Value recordJson(const IMRecordParam& param) {
    Json::Value json;
    json["fileName"] = param.filename;
    json["classId"] = param.class_id;
    json["isTranscode"] = param.is_transcode;
    json["isScreenshot"] = param.is_screenshot;
    json["isWatermark"] = param.is_watermark;
    // Setting an empty array first makes an empty tag list serialize as [] rather than null.
    json["tags"] = Json::Value(Json::arrayValue);
    for (const std::string& tag : param.tags) {
        json["tags"].append(tag);
    }
    json["sdkType"] = param.sdk_type;
    json["recordType"] = param.record_type;
    return json;
}

// Channel ids are 64-bit: the contract sends them as decimal strings, which every JSON reader
// keeps exact; a plain unsigned number is accepted as well.
bool readChannelId(const Json::Value& value, uint64_t& out) {
    // "-1" and "" fail the digit check. "18446744073709551616" passes the 20-character limit but
    // exceeds 2^64-1, so stoull throws and false is returned.
    if (value.isString()) {
        const std::string text = value.asString();
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
            text.size() > 20) {
            return false;
        }
        try {
            out = std::stoull(text);
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }
    if (value.isUInt64()) {
        out = value.asUInt64();
        return true;
    }
    return false;
}

bool readStreamRsp(const Json::Value& reply, IMStreamRsp& rsp) {
    // A missing "urls" is null, which iterates as empty, so the reply is accepted with no URLs.
    const Json::Value& urls = reply["urls"];
    if (!urls.isNull() && !urls.isArray()) {
        return false;
    }
    for (const Json::Value& entry : urls) {
        // One malformed entry rejects the whole reply, even though earlier URLs were already added
        // to rsp.
        if (!entry.isObject() || !entry["url"].isString()) {
            return false;
        }
        IMLiveUrl url;
        url.url = entry["url"].asString();
        // encodeType and rateType default to 0 when they are absent or not integers.
        url.encode_type = entry["encodeType"].isInt() ? entry["encodeType"].asInt() : 0;
        url.rate_type = entry["rateType"].isInt() ? entry["rateType"].asInt() : 0;
        rsp.urls.push_back(url);
    }
    // channelId is required: when it is missing it is null, which is neither a string nor a
    // uint64, and the reply is rejected.
    if (!readChannelId(reply["channelId"], rsp.channel_id)) {
        return false;
    }
    // tapeId is optional and becomes 0 when it is absent or not an unsigned int.
    rsp.tape_id = reply["tapeId"].isUInt() ? reply["tapeId"].asUInt() : 0;
    return true;
}

bool readFiles(const Json::Value& reply, std::vector<std::string>& files) {
    const Json::Value& list = reply["files"];
    // A missing "files" counts as a valid reply with no files; a non-array or a non-string entry
    // is rejected.
    if (list.isNull()) {
        return true;
    }
    if (!list.isArray()) {
        return false;
    }
    for (const Json::Value& file : list) {
        if (!file.isString()) {
            return false;
        }
        files.push_back(file.asString());
    }
    return true;
}

template <typename Callback>
Session::Fail failTo(Callback* cb) {
    return [cb](int code, const std::string& desc) {
        if (cb != nullptr) {
            cb->OnError(code, desc);
        }
    };
}

// Runs `send` on the library thread with the manager's session, or answers `fail` there.
void withSession(Session::Fail fail,
                 std::function<void(const std::shared_ptr<Session>&, uint64_t)> send) {
    // The client is looked up on the caller's thread; the captured shared_ptr keeps the session
    // alive until the task runs.
    std::shared_ptr<IMClient> client = IMManager::get().client();
    std::shared_ptr<Session> session = client ? IMClientAccess::session(*client) : nullptr;
    Engine::instance().post([session, fail, send] {
        // With no client, the failure is reported on the engine's thread, never on the caller's.
        if (!session) {
            fail(kIMErrNotInitialized, "Init has not been called");
            return;
        }
        const uint64_t id = session->addMediaRequest(fail);
        // An id of 0 skips the send; this code calls neither callback in that case.
        if (id != 0) {
            send(session, id);
        }
    });
}

Json::Value requestJson(const std::shared_ptr<Session>& session, const IMRoomInfo& room) {
    Json::Value body;
    // The identifier is read on the engine's thread when the request is built.
    body["identifier"] = session->identifier();
    body["room"] = roomJson(room);
    return body;
}

}  // namespace

IMIntManager& IMIntManager::get() {
    static IMIntManager manager;
    return manager;
}

void IMIntManager::RequestMultiVideoStreamerStart(const IMRoomInfo& room,
                                                  const IMStreamParam& param,
                                                  IMValueCallBack<IMStreamRsp>* cb) {
    withSession(
        failTo(cb), [room, param, cb](const std::shared_ptr<Session>& session, uint64_t id) {
            Json::Value body = requestJson(session, room);
            body["param"] = streamJson(param);
            // The reply handler holds a raw pointer, so the handler itself does not keep the
            // session alive.
            Session* owner = session.get();
            session->postMedia(
                id, "/media/streamer/start", body, [owner, id, cb](const Json::Value& reply) {
                    IMStreamRsp rsp;
                    if (!readStreamRsp(reply, rsp)) {
                        // The failure goes through the pending entry for id rather than to cb
                        // directly.
                        owner->pending().fail(id, kIMErrMediaService, "malformed push start reply");
                    } else if (owner->pending().take(id) && cb != nullptr) {
                        cb->OnSuccess(rsp);
                    }
                });
        });
}

void IMIntManager::RequestMultiVideoStreamerStop(const IMRoomInfo& room, const IMStreamParam& param,
                                                 const std::vector<uint64_t>& channelIds,
                                                 IMCallBack* cb) {
    withSession(failTo(cb), [room, param, channelIds, cb](const std::shared_ptr<Session>& session,
                                                          uint64_t id) {
        Json::Value body = requestJson(session, room);
        body["param"] = streamJson(param);
        body["channelIds"] = Json::Value(Json::arrayValue);
        for (uint64_t channelId : channelIds) {
            // Ids are sent as decimal strings, the same form readChannelId prefers, so 64-bit
            // values stay exact.
            body["channelIds"].append(std::to_string(channelId));
        }
        Session* owner = session.get();
        // The reply body is not read: any reply that reaches this handler counts as success.
        session->postMedia(id, "/media/streamer/stop", body, [owner, id, cb](const Json::Value&) {
            if (owner->pending().take(id) && cb != nullptr) {
                cb->OnSuccess();
            }
        });
    });
}

void IMIntManager::RequestMultiVideoRecorderStart(const IMRoomInfo& room,
                                                  const IMRecordParam& param, IMCallBack* cb) {
    withSession(failTo(cb), [room, param, cb](const std::shared_ptr<Session>& session,
                                              uint64_t id) {
        Json::Value body = requestJson(session, room);
        body["param"] = recordJson(param);
        Session* owner = session.get();
        session->postMedia(id, "/media/recorder/start", body, [owner, id, cb](const Json::Value&) {
            if (owner->pending().take(id) && cb != nullptr) {
                cb->OnSuccess();
            }
        });
    });
}

void IMIntManager::RequestMultiVideoRecorderStop(const IMRoomInfo& room, const IMRecordParam& param,
                                                 IMValueCallBack<std::vector<std::string>>* cb) {
    withSession(failTo(cb), [room, param, cb](const std::shared_ptr<Session>& session,
                                              uint64_t id) {
        Json::Value body = requestJson(session, room);
        body["param"] = recordJson(param);
        Session* owner = session.get();
        session->postMedia(
            id, "/media/recorder/stop", body, [owner, id, cb](const Json::Value& reply) {
                std::vector<std::string> files;
                // A reply that fails to parse settles the request as failed, so cb never sees a
                // partial file list.
                if (!readFiles(reply, files)) {
                    owner->pending().fail(id, kIMErrMediaService, "malformed record stop reply");
                } else if (owner->pending().take(id) && cb != nullptr) {
                    cb->OnSuccess(files);
                }
            });
    });
}

}  // namespace imcore
