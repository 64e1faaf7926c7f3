// The web API's reply evaluation: the bytes are the platform's reply to one request, chosen by
// the first byte. The requests run their real transport, pointed at a local file instead of the
// platform (a "file:" base URL whose fragment swallows each request's path), so every request
// reads the same bytes without a network.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "session/CUserInfo.h"
#include "webapi/ApiReply.h"
#include "webapi/CWebApi.h"

namespace {

struct Harness {
    int argc = 1;
    char* argv[2] = {const_cast<char*>("fuzz_web_api_reply"), nullptr};
    QCoreApplication app{argc, argv};
    QTemporaryDir dir;
    std::string replyPath;
    std::unique_ptr<CUserInfo> session;
    // Its trace goes nowhere: a long run would otherwise fill the disk with http.log entries.
    CWebApi api{"/dev/null"};

    Harness() {
        replyPath = (dir.path() + "/reply.json").toStdString();
        session =
            std::make_unique<CUserInfo>(ConfigFile((dir.path() + "/config.ini").toStdWString()));
        session->apiBaseUrl = "file://" + replyPath + "#";
        session->userId = "10001";
        session->roomId = "1";
        api.SetSession(session.get());
    }
};

Harness& harness() {
    static Harness instance;
    return instance;
}

/// Reads every member the way the requests do, at every depth, so that no value type can make
/// a reader throw.
void readAll(const Json::Value& value, int depth) {
    if (depth > 8) {
        return;
    }
    (void)ApiReply::text(value);
    if (value.isObject()) {
        for (const std::string& name : value.getMemberNames()) {
            (void)ApiReply::text(value, name.c_str());
            (void)ApiReply::flag(value, name.c_str());
            (void)ApiReply::integer(value, name.c_str());
            readAll(ApiReply::member(value, name.c_str()), depth + 1);
        }
    } else if (value.isArray()) {
        for (const Json::Value& item : value) {
            readAll(item, depth + 1);
        }
    }
}

using Request = std::function<void(CWebApi&)>;

const std::vector<Request>& requests() {
    static const std::vector<Request> table = {
        [](CWebApi& api) { api.Login(); },
        [](CWebApi& api) { api.GetMyLiveRooms(); },
        [](CWebApi& api) { api.CreateLive("1"); },
        [](CWebApi& api) { api.StartLive(); },
        [](CWebApi& api) { api.EndLive(); },
        [](CWebApi& api) { api.UpdateRoomLiving(); },
        [](CWebApi& api) { api.UpdateGroupId(); },
        [](CWebApi& api) { api.SendChat(ChatRecord()); },
        [](CWebApi& api) { api.SendStreamUrl(); },
        [](CWebApi& api) { api.SendVideoSwitch("1", "video"); },
        [](CWebApi& api) { api.SendChatMessage("10002", "hello"); },
        [](CWebApi& api) { api.SendEvent(0, "10002", "viewer", "", "1"); },
        [](CWebApi& api) { readAll(api.GetAskQueList(1, 20), 0); },
        [](CWebApi& api) { api.DealAskQue("7", "1"); },
        [](CWebApi& api) { readAll(api.GetLivingMembers(), 0); },
        [](CWebApi& api) { readAll(api.GetLiveDataInfo(), 0); },
        [](CWebApi& api) { api.CheckNoChat("10002"); },
        [](CWebApi& api) { readAll(api.GetVersion(), 0); },
        [](CWebApi& api) { readAll(api.GetNotice(), 0); },
        [](CWebApi& api) { api.AddProgram("R1", "C1", "title", "2026-01-01 20:00"); },
        [](CWebApi& api) { api.GetQrcodeShare(); },
        [](CWebApi& api) { readAll(api.GetBespeakInfo("R1"), 0); },
    };
    return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    Harness& h = harness();
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);

    // The evaluation on its own.
    const ApiReply reply = ApiReply::fromBody(body);
    (void)reply.success();
    (void)reply.code();
    readAll(reply.root(), 0);

    std::FILE* file = std::fopen(h.replyPath.c_str(), "wb");
    if (file == nullptr) {
        return 0;
    }
    std::fwrite(body.data(), 1, body.size(), file);
    std::fclose(file);
    const std::vector<Request>& table = requests();
    table[data[0] % table.size()](h.api);
    return 0;
}
