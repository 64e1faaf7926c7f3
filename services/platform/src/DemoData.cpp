/*
 * Builds the built-in demo dataset from fixed literals. Small factories give users, rooms and
 * lives their shared defaults, and builtInDemo puts them together with questions, viewers, a
 * notice and a version record. Times are taken relative to the current clock, so the finished live
 * always looks recent, and picture and notice URLs are built from baseUrl. Rooms, lives, questions
 * and viewers refer to one another by literal ids, so changing one id means changing its partners
 * too.
 */
#include "Crypto.h"
#include "DataFile.h"

#include <ctime>

namespace platform {

namespace {

// Every demo user gets the same fixed password, digested as md5Hex(salt + password), so it matches
// a digest computed with the same salt. A user is exactly one of teacher or assistant, and
// userCode is "U" plus the id, for example "U10001".
User makeUser(const std::string& salt, const char* userId, const char* phone, const char* nickName,
              const char* sex, bool teacher) {
    User user;
    user.userId = userId;
    user.phone = phone;
    user.pwdDigest = md5Hex(salt + "demo1234");
    user.nickName = nickName;
    user.sex = sex;
    user.userCode = std::string("U") + userId;
    user.isTeacher = teacher;
    user.isAssistant = !teacher;
    return user;
}

// Each room has anchor "10001" and assistant "10002", the two users builtInDemo creates. channelId
// is "CH" plus the room id, for example "CH20001".
Room makeRoom(const char* roomId, const char* title, const char* channelName, const char* liveId) {
    Room room;
    room.roomId = roomId;
    room.anchorId = "10001";
    room.assistantIds = {"10002"};
    room.title = title;
    room.channelName = channelName;
    room.channelId = std::string("CH") + roomId;
    room.liveId = liveId;
    return room;
}

Live makeLive(const char* liveId, const char* roomId, const char* roomCode, const char* state,
              const char* title, int64_t now) {
    Live live;
    live.liveId = liveId;
    live.roomId = roomId;
    live.roomCode = roomCode;
    live.state = state;
    live.title = title;
    // The live is created one hour ago. A finished live also gets a start 50 minutes ago and an
    // end 10 minutes ago, so the start comes before the end. Other states leave both times at
    // their defaults.
    live.createdAt = now - 3600;
    if (live.state == kStateOver) {
        live.startedAt = now - 3000;
        live.endedAt = now - 600;
    }
    return live;
}

}  // namespace

PlatformData DataFile::builtInDemo(const std::string& salt, const std::string& baseUrl) {
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    PlatformData data;
    data.users.push_back(makeUser(salt, "10001", "13900000001", "王老师", "1", true));
    data.users.push_back(makeUser(salt, "10002", "13900000002", "李助教", "0", false));

    data.rooms.push_back(makeRoom("20001", "K线形态实战课", "股票课堂", "30001"));
    data.rooms.push_back(makeRoom("20002", "均线系统精讲", "技术分析", "30002"));
    data.rooms.push_back(makeRoom("20003", "盘后复盘答疑", "复盘频道", "30003"));
    for (Room& room : data.rooms) {
        room.pic = baseUrl + "img/room-" + room.roomId + ".bmp";
    }
    data.lives.push_back(makeLive("30001", "20001", "600001", kStateTest, "K线形态实战课", now));
    data.lives.push_back(makeLive("30002", "20002", "600002", kStateTest, "均线系统精讲", now));
    data.lives.push_back(makeLive("30003", "20003", "600003", kStateOver, "盘后复盘答疑", now));

    const char* askers[][3] = {{"70001", "张三", "今天的大盘怎么看？"},
                               {"70002", "小李飞刀", "MACD金叉可以买入吗？"},
                               {"70003", "股海老王", "请讲一下缺口理论。"}};
    // order drives three values at once: askId runs 40001 to 40003, the askDate minute runs 0 to
    // 2, and orderSum runs 1 to 3 because of the pre-increment. The single-digit minute holds only
    // while there are at most ten askers.
    int order = 0;
    for (const auto& asker : askers) {
        Question question;
        question.askId = std::to_string(40001 + order);
        question.liveId = "30001";
        question.accountId = asker[0];
        question.acountName = asker[1];
        question.content = asker[2];
        question.askDate = "2026-01-05 10:0" + std::to_string(order) + ":00";
        question.orderSum = ++order;
        data.questions.push_back(question);
    }
    const char* viewers[][3] = {{"70001", "张三", "1"},
                                {"70002", "小李飞刀", "1"},
                                {"70003", "股海老王", "1"},
                                {"70004", "红红", "0"}};
    // The spend halves for each viewer in turn: 880, 440, 220, 110.
    int64_t coins = 880;
    for (const auto& entry : viewers) {
        Viewer viewer;
        viewer.liveId = "30001";
        viewer.userId = entry[0];
        viewer.nickName = entry[1];
        viewer.sex = entry[2];
        viewer.thisCostCount = coins;
        coins /= 2;
        data.viewers.push_back(viewer);
    }
    data.notice.title = "欢迎来到Vantrel直播课堂";
    data.notice.url = baseUrl + "notice.html";
    data.version["versionCode"] = "1.2.1";
    data.version["updateContent"] = "";
    data.version["uploadURL"] = "";
    data.version["archiveSha256"] = "";
    data.version["forcedUpdate"] = false;
    data.version["updateDate"] = "";
    data.nextId = 5000;
    return data;
}

}  // namespace platform
