// The watch page behind the share link: which links it answers, its files, the QR code of the
// link, and what guests may post, over loopback HTTP against the real stand-in.
#include "EventStream.h"
#include "PlatformFixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using vantrel::testsupport::EventStream;
using vantrel::testsupport::FormPairs;
using vantrel::testsupport::httpGet;
using vantrel::testsupport::httpPost;
using vantrel::testsupport::HttpResult;
using vantrel::testsupport::PlatformProcess;

namespace {

// The exact bytes the page must be served with, compared in full when a link is accepted.
constexpr const char* kPage = "<!DOCTYPE html><title>watch</title>";

/// A stand-in whose web folder holds a page and a script of the test's own.
class WatchPageTest : public PlatformTest {
protected:
    // Replaces PlatformTest::SetUp, so the fixture's default process never starts. This process is
    // started with --web-dir pointing at a folder named by pid and test name, so concurrent runs
    // and tests never share files. package.json and the page sit next to viewer.js so a test can
    // show that only the script is served from that folder.
    void SetUp() override {
        m_web = std::filesystem::temp_directory_path() /
                ("vantrel-web-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_web);
        std::ofstream(m_web / "share-live.html") << kPage;
        std::ofstream(m_web / "viewer.js") << "export const ok = 1;";
        std::ofstream(m_web / "package.json") << "{}";
        m_platform = std::make_unique<PlatformProcess>(
            std::string(), false, std::vector<std::string>{"--web-dir", m_web.string()});
        ASSERT_TRUE(m_platform->running()) << m_platform->startError();
    }
    // Removes the web folder, including code.bmp written by the share code test.
    void TearDown() override { std::filesystem::remove_all(m_web); }

    std::string url(const std::string& path) const { return m_platform->baseUrl() + path; }

    // Unlike call, this posts a JSON body and returns the raw status and body, so tests can check
    // non-200 answers.
    HttpResult postJson(const std::string& route, const Json::Value& body) {
        return httpPost(url(route), body.toStyledString(), "application/json");
    }

    /// Joins broadcast 30001 as a new guest; returns {guestId, guestKey, name}.
    Json::Value join(const std::string& name) {
        // EXPECT rather than ASSERT, so a failed join is reported and the parsed, possibly null,
        // reply is still returned.
        Json::Value body;
        body["params"] = "30001,10001";
        body["name"] = name;
        const HttpResult result = postJson("viewer/api/join", body);
        EXPECT_EQ(result.status, 200) << result.body;
        return vantrel::testsupport::parseJson(result.body);
    }

    // Copies guestId and guestKey from a join reply, so a changed key in guest makes the request
    // come from someone else.
    HttpResult say(const Json::Value& guest, const std::string& route, const std::string& text) {
        Json::Value body;
        body["params"] = "30001,10001";
        body["guestId"] = guest["guestId"];
        body["guestKey"] = guest["guestKey"];
        body["text"] = text;
        return postJson(route, body);
    }

    // The guest's id and key go in the query string because the events route is read with GET.
    std::string eventsUrl(const Json::Value& guest) const {
        return url("viewer/api/events?params=30001,10001&guest=" + guest["guestId"].asString() +
                   "&key=" + guest["guestKey"].asString());
    }

    /// Questions of broadcast 30001 asked by `accountId`.
    std::vector<Json::Value> questionsOf(const std::string& accountId) {
        // A page size of 1000 on page 1 fetches every question of the live in one reply, and the
        // result keeps the list's order.
        const Json::Value reply =
            call("live/askQueList",
                 {{"liveId", "30001"}, {"pageSize", "1000"}, {"pageNumber", "1"}, {"state", "1"}});
        std::vector<Json::Value> found;
        for (const Json::Value& question : reply["data"]["dataObject"]) {
            if (question["accountId"].asString() == accountId) {
                found.push_back(question);
            }
        }
        return found;
    }

    bool inAudience(const std::string& userId) {
        const Json::Value members = call("viewMember/livingMember", {{"liveId", "30001"}});
        for (const Json::Value& member : members["data"]["list"]) {
            if (member["userId"].asString() == userId) {
                return true;
            }
        }
        return false;
    }

    /// The teacher mutes (SHUT) or expels (OUT) `target`, as his client posts it.
    void teacherActs(const std::string& type, const std::string& target) {
        // The ASSERT inside this void helper returns only from the helper, so the calling test
        // carries on after a failure.
        const Json::Value reply = call("imvisitor/event", {{"liveId", "30001"},
                                                           {"fromUserId", "10001"},
                                                           {"msgType", type},
                                                           {"toUser", target},
                                                           {"content", "[]"}});
        ASSERT_TRUE(reply["success"].asBool()) << reply.toStyledString();
    }

    std::filesystem::path m_web;
};

// A share-link params value and the status that both the page and the room route must answer with.
struct LinkCase {
    const char* name;
    const char* params;
    int status;
};

class WatchLinkTest : public WatchPageTest, public ::testing::WithParamInterface<LinkCase> {};

}  // namespace

TEST_P(WatchLinkTest, PageAndRoomAnswerOnlyTheLinksOfABroadcastsTeachers) {
    const LinkCase& link = GetParam();
    // The path is tried with and without a leading slash, and both forms must answer alike.
    for (const std::string path : {"share-live.html", "/share-live.html"}) {
        const HttpResult page = httpGet(url(path + "?params=" + link.params));
        EXPECT_EQ(page.status, link.status) << path << "?params=" << link.params;
        if (link.status == 200) {
            EXPECT_EQ(page.body, kPage);
        } else {
            // A refused link still gets a page, with this text in its body, not an empty 404.
            EXPECT_NE(page.body.find("没有这个直播"), std::string::npos) << page.body;
        }
    }
    const HttpResult room = httpGet(url(std::string("viewer/api/room?params=") + link.params));
    EXPECT_EQ(room.status, link.status) << room.body;
    const Json::Value json = vantrel::testsupport::parseJson(room.body);
    if (link.status == 200) {
        EXPECT_EQ(json["liveId"].asString(), "30001");
        EXPECT_EQ(json["title"].asString(), "K线形态实战课");
        EXPECT_EQ(json["teacher"]["name"].asString(), "王老师");
        EXPECT_EQ(json["state"].asString(), "waiting");
        EXPECT_EQ(json["hls"].asString(), "");  // no media server, nothing plays
    } else {
        EXPECT_EQ(json["error"].asString(), "no-broadcast");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Links, WatchLinkTest,
    ::testing::Values(
        LinkCase{"Teacher", "30001,10001", 200}, LinkCase{"Assistant", "30001,10002", 200},
        LinkCase{"ViewerIsNobodysHost", "30001,70001", 404},
        LinkCase{"UnknownUser", "30002,99999", 404},
        LinkCase{"UnknownBroadcast", "99999,10001", 404}, LinkCase{"NoUser", "30001", 404},
        LinkCase{"Empty", "", 404}, LinkCase{"ThreeParts", "30001,10001,1", 404},
        LinkCase{"TrailingLetter", "30001,10001x", 404},
        LinkCase{"Markup", "%3Cscript%3E,10001", 404}, LinkCase{"Negative", "-1,10001", 404},
        LinkCase{"TooLong", "300010000000000000000000000001,10001", 404}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

TEST_F(WatchPageTest, PageRunsOnlyItsOwnFilesAndServesNothingElseOfItsFolder) {
    const HttpResult page = httpGet(url("share-live.html?params=30001,10001"));
    ASSERT_EQ(page.status, 200);

    const HttpResult script = httpGet(url("viewer/static/viewer.js"));
    EXPECT_EQ(script.status, 200);
    EXPECT_EQ(script.body, "export const ok = 1;");
    // Only viewer.js may be served. The other files in the same folder, escapes by encoded or
    // plain .., files that do not exist and any viewer/hls path must all give 404.
    for (const char* path :
         {"viewer/static/package.json", "viewer/static/share-live.html", "viewer/static/..%2Fx.js",
          "viewer/static/../viewer.js", "viewer/static/missing.js", "viewer/static/hls.min.js",
          "viewer/hls/0123456789abcdef0123456789abcdef.m3u8", "viewer/hls/..%2F..%2Fetc%2Fpasswd",
          "viewer/nothing"}) {
        EXPECT_EQ(httpGet(url(path)).status, 404) << path;
    }
}

TEST_F(WatchPageTest, ShareCodeReadsBackAsTheExactShareLink) {
    const Json::Value reply =
        call("system/qrcodeShare", {{"userId", "10001"}, {"liveId", "30001"}});
    ASSERT_TRUE(reply["success"].asBool());
    const HttpResult picture = httpGet(reply["data"].asString());
    ASSERT_EQ(picture.status, 200);
    const std::filesystem::path file = m_web / "code.bmp";
    std::ofstream(file, std::ios::binary) << picture.body;

    // zbar reads it as a phone's camera would.
    std::unique_ptr<FILE, int (*)(FILE*)> reader(
        ::popen(("zbarimg --raw -q '" + file.string() + "' 2>/dev/null").c_str(), "r"), ::pclose);
    ASSERT_TRUE(reader);
    char line[512] = {};
    ASSERT_NE(std::fgets(line, sizeof line, reader.get()), nullptr) << "zbarimg read no code";
    std::string decoded(line);
    // Strips trailing newlines. For text made only of newlines find_last_not_of returns npos, and
    // npos + 1 wraps to 0, so everything is erased.
    decoded.erase(decoded.find_last_not_of('\n') + 1);
    EXPECT_EQ(decoded, m_platform->baseUrl() + "share-live.html?params=30001,10001");
    // That link is the page of the broadcast.
    EXPECT_EQ(httpGet(decoded).status, 200);

    // Picture names outside the pattern the share route hands out must give 404.
    EXPECT_EQ(httpGet(url("qrcode/30001-10001-1.bmp")).status, 404);
    EXPECT_EQ(httpGet(url("qrcode/a-b.bmp")).status, 404);
}

TEST_F(WatchPageTest, GuestNamesAreCleanedAndLimited) {
    for (const char* blank : {"", "   ", "\n\t\r"}) {
        Json::Value body;
        body["params"] = "30001,10001";
        body["name"] = blank;
        const HttpResult result = postJson("viewer/api/join", body);
        EXPECT_EQ(result.status, 400) << "name '" << blank << "'";
        EXPECT_EQ(vantrel::testsupport::parseJson(result.body)["error"].asString(), "bad-name");
    }
    // Markup stays text (the page and the client escape it where they show it); line breaks
    // become blanks; a name is at most 20 characters.
    EXPECT_EQ(join(" <b>小明</b>\n ")["name"].asString(), "<b>小明</b>");
    // Characters that would disguise the name where it is shown go.
    EXPECT_EQ(join("\xE2\x80\xAE小明\xE2\x80\x8B\xC2\x85\xEF\xBB\xBF")["name"].asString(), "小明");
    // The input has 22 characters, and the first 20 are kept. That is 60 UTF-8 bytes, so the limit
    // counts characters rather than bytes.
    EXPECT_EQ(join("一二三四五六七八九十一二三四五六七八九十多余")["name"].asString(),
              "一二三四五六七八九十一二三四五六七八九十");

    // A guest who comes back with his id and key stays himself, under his new name.
    const Json::Value first = join("小明");
    Json::Value again;
    again["params"] = "30001,10001";
    again["name"] = "小明2";
    again["guestId"] = first["guestId"];
    again["guestKey"] = first["guestKey"];
    const Json::Value back =
        vantrel::testsupport::parseJson(postJson("viewer/api/join", again).body);
    EXPECT_EQ(back["guestId"], first["guestId"]);
    EXPECT_EQ(back["name"].asString(), "小明2");
    // A wrong key makes a new guest rather than taking over the old one.
    again["guestKey"] = std::string(32, '0');
    // A key of 32 zeros does not match, so the join yields a different guestId rather than an
    // error.
    EXPECT_NE(vantrel::testsupport::parseJson(postJson("viewer/api/join", again).body)["guestId"],
              first["guestId"]);
}

TEST_F(WatchPageTest, QuestionsReachTheQuestionListAsTypedAndBadOnesAreRefused) {
    const Json::Value guest = join("小明");
    const std::string markup = "<img src=x onerror=alert(1)> & 均线？";
    EXPECT_EQ(say(guest, "viewer/api/question", markup).status, 200);
    std::string twoHundred;
    for (int i = 0; i < 200; ++i) {
        twoHundred += "问";
    }
    EXPECT_EQ(say(guest, "viewer/api/question", twoHundred).status, 200);

    struct Refusal {
        std::string text;
        int status;
        const char* error;
    };
    // Blank or whitespace-only text is refused as empty, and 201 characters, one more than the 200
    // accepted above, as too-long.
    for (const Refusal& refusal : {Refusal{"", 400, "empty"}, Refusal{" \n ", 400, "empty"},
                                   Refusal{twoHundred + "多", 400, "too-long"}}) {
        const HttpResult result = say(guest, "viewer/api/question", refusal.text);
        EXPECT_EQ(result.status, refusal.status) << result.body;
        EXPECT_EQ(vantrel::testsupport::parseJson(result.body)["error"].asString(), refusal.error);
    }
    Json::Value stranger = guest;
    stranger["guestKey"] = std::string(32, 'f');
    EXPECT_EQ(say(stranger, "viewer/api/question", "hi").status, 403);

    const std::vector<Json::Value> asked = questionsOf(guest["guestId"].asString());
    // Exactly two stored questions show that the refusals and the 403 of the wrong key stored
    // nothing, and the list keeps posting order.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0]["content"].asString(), markup);
    EXPECT_EQ(asked[0]["acountName"].asString(), "小明");
    EXPECT_EQ(asked[1]["content"].asString(), twoHundred);
}

TEST_F(WatchPageTest, AFloodingGuestIsSlowedAndOthersAreNot) {
    const Json::Value flooder = join("刷屏的");
    const Json::Value other = join("安静的");
    int accepted = 0;
    int refused = 0;
    // Twenty posts in a row. Each is either accepted or refused with 429 and too-fast, and refused
    // counts what was turned away.
    for (int i = 0; i < 20; ++i) {
        const HttpResult result = say(flooder, "viewer/api/question", "q" + std::to_string(i));
        if (result.status == 200) {
            ++accepted;
        } else {
            EXPECT_EQ(result.status, 429);
            EXPECT_EQ(vantrel::testsupport::parseJson(result.body)["error"].asString(), "too-fast");
            ++refused;
        }
    }
    // A burst of five, and perhaps one more earned while the requests ran.
    EXPECT_GE(accepted, 5);
    EXPECT_LE(accepted, 8);
    // The stored count must equal the accepted count, so refused questions are never stored.
    EXPECT_EQ(questionsOf(flooder["guestId"].asString()).size(), static_cast<size_t>(accepted));
    // A different guest is still accepted straight after the flood, so the limit belongs to each
    // guest.
    EXPECT_EQ(say(other, "viewer/api/question", "我的问题").status, 200);
}

TEST_F(WatchPageTest, AWatchingGuestIsInTheAudienceUntilHisPageCloses) {
    const Json::Value guest = join("小明");
    const std::string id = guest["guestId"].asString();
    // Joining alone does not put a guest in the audience; opening the events stream does.
    EXPECT_FALSE(inAudience(id));
    auto stream = std::make_unique<EventStream>(eventsUrl(guest));
    const auto room = stream->waitFor([](const EventStream::Event& e) { return e.name == "room"; });
    ASSERT_TRUE(room) << "no room event";
    EXPECT_EQ(stream->status(), 200);
    EXPECT_TRUE(inAudience(id));

    stream->close();
    // The stand-in notices the closed page at its next write, a few seconds later at most.
    bool gone = false;
    // Polls up to 150 times at 100 ms, 15 seconds in all, and stops at the first reading without
    // the guest.
    for (int i = 0; i < 150 && !gone; ++i) {
        gone = !inAudience(id);
        if (!gone) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    EXPECT_TRUE(gone) << "the guest stayed in the audience after his page closed";
}

TEST_F(WatchPageTest, AMutedGuestIsToldAndCannotPostAnExpelledOneIsShutOut) {
    const Json::Value guest = join("小明");
    const std::string id = guest["guestId"].asString();
    EventStream stream(eventsUrl(guest));
    ASSERT_TRUE(stream.waitFor([](const EventStream::Event& e) { return e.name == "room"; }));

    teacherActs("SHUT", id);
    // The muted guest's stream must receive a muted event before his post is checked.
    EXPECT_TRUE(stream.waitFor([](const EventStream::Event& e) { return e.name == "muted"; }));
    const HttpResult muted = say(guest, "viewer/api/question", "还能问吗");
    EXPECT_EQ(muted.status, 403);
    EXPECT_EQ(vantrel::testsupport::parseJson(muted.body)["error"].asString(), "muted");
    // Nothing from the muted guest may reach the question list.
    EXPECT_TRUE(questionsOf(id).empty());

    // Another guest's page is told nothing of it.
    const Json::Value other = join("别人");
    // This second guest's stream is open before the expulsion, so any events sent to it are
    // captured.
    EventStream otherStream(eventsUrl(other));
    ASSERT_TRUE(otherStream.waitFor([](const EventStream::Event& e) { return e.name == "room"; }));

    teacherActs("OUT", id);
    EXPECT_TRUE(stream.waitFor([](const EventStream::Event& e) { return e.name == "expelled"; }));
    EXPECT_TRUE(stream.waitEnded()) << "the expelled guest's stream stayed open";
    EXPECT_FALSE(inAudience(id));

    Json::Value again;
    again["params"] = "30001,10001";
    again["name"] = "小明";
    again["guestId"] = guest["guestId"];
    again["guestKey"] = guest["guestKey"];
    // Joining again with the expelled guest's own id and key is refused, and so is a new events
    // stream.
    EXPECT_EQ(postJson("viewer/api/join", again).status, 403);
    EventStream refused(eventsUrl(guest));
    EXPECT_TRUE(refused.waitEnded());
    EXPECT_EQ(refused.status(), 403);

    // After the mute and the expulsion, the other guest's stream holds neither event, and that
    // guest can still post.
    for (const EventStream::Event& event : otherStream.events()) {
        EXPECT_NE(event.name, "muted");
        EXPECT_NE(event.name, "expelled");
    }
    EXPECT_EQ(say(other, "viewer/api/question", "我还在").status, 200);
}
