// The watch page's chat both ways, through the real IM server: a guest's line reaches the
// teacher's IM session as any viewer's line does, and the teacher's lines, other viewers' lines
// and gifts reach the page's event stream.
#include "EventStream.h"
#include "PlatformImFixture.h"

using namespace platformim;
using vantrel::testsupport::EventStream;
using vantrel::testsupport::HttpResult;

namespace {

// Drives the watch page's guest API as a browser would. join posts a name and returns the guest
// record whose guestId and guestKey are needed by chat and by watch, so a guest must join first.
// chat posts a line with those credentials. watch opens the event stream and waits for its "room"
// event. chatEvent waits on a stream for the chat event carrying an exact text. Lines reach the
// teacher through the room's IM inbox, and reach the pages as "chat" or "notice" events.
class WatchChatTest : public PlatformImTest {
protected:
    // The page's params are the live id and the teacher's user id joined by a comma: liveId "501"
    // and userId "10001" give "501,10001".
    std::string params(const LiveRoom& room) const { return room.liveId + "," + room.userId; }

    HttpResult postJson(const std::string& route, const Json::Value& body) {
        return vantrel::testsupport::httpPost(platform().baseUrl() + route, body.toStyledString(),
                                              "application/json");
    }

    // A non-200 status is recorded as a failure, but the parsed body is still returned, so a later
    // step fails on the missing guestId instead of the test stopping here.
    Json::Value join(const LiveRoom& room, const std::string& name) {
        Json::Value body;
        body["params"] = params(room);
        body["name"] = name;
        const HttpResult result = postJson("viewer/api/join", body);
        EXPECT_EQ(result.status, 200) << result.body;
        return parseJson(result.body);
    }

    HttpResult chat(const LiveRoom& room, const Json::Value& guest, const std::string& text) {
        Json::Value body;
        body["params"] = params(room);
        body["guestId"] = guest["guestId"];
        body["guestKey"] = guest["guestKey"];
        body["text"] = text;
        return postJson("viewer/api/chat", body);
    }

    std::unique_ptr<EventStream> watch(const LiveRoom& room, const Json::Value& guest) {
        auto stream = std::make_unique<EventStream>(
            platform().baseUrl() + "viewer/api/events?params=" + params(room) +
            "&guest=" + guest["guestId"].asString() + "&key=" + guest["guestKey"].asString());
        // The stream is returned even when no room event came; the failed expectation is recorded
        // and the test continues.
        EXPECT_TRUE(stream->waitFor([](const EventStream::Event& e) { return e.name == "room"; }))
            << "the page got no room event";
        return stream;
    }

    /// The first chat event of the stream whose text is `text`, as JSON; null when none came.
    static Json::Value chatEvent(EventStream& stream, const std::string& text) {
        const auto event = stream.waitFor([&](const EventStream::Event& e) {
            return e.name == "chat" && parseJson(e.data)["text"].asString() == text;
        });
        // If the wait finds no matching event, a null Json::Value is returned, and the callers
        // test it with isNull.
        return event ? parseJson(event->data) : Json::Value();
    }
};

}  // namespace

TEST_F(WatchChatTest, AGuestsLineReachesTheTeacherAsAViewersChatAndComesBackToThePages) {
    auto room = openRoom();
    const Json::Value guest = join(*room, "小明");
    const Json::Value neighbour = join(*room, "邻座");
    auto stream = watch(*room, guest);
    auto neighbourStream = watch(*room, neighbour);

    // Markup is a viewer's text like any other: it travels as typed and is escaped on display.
    const std::string line = "老师好 <b>MACD</b> & \"金叉\"";
    const HttpResult posted = chat(*room, guest, line);
    ASSERT_EQ(posted.status, 200) << posted.body;

    // The guest's line arrives in the teacher's IM inbox as an ordinary viewer's chat, with the
    // guest's id as userId and a guest picture path.
    const Received got = room->inbox.waitForDesc("chat");
    const Json::Value data = parseJson(got.data);
    EXPECT_EQ(data["userId"].asString(), guest["guestId"].asString());
    EXPECT_EQ(data["userNick"].asString(), "小明");
    EXPECT_EQ(data["content"].asString(), line);
    EXPECT_NE(data["userPic"].asString().find("img/guest-"), std::string::npos);

    // The sender's own page and the neighbour's page must both show the line, each with role
    // "viewer".
    for (EventStream* page : {stream.get(), neighbourStream.get()}) {
        const Json::Value shown = chatEvent(*page, line);
        ASSERT_FALSE(shown.isNull()) << "the line did not reach a page";
        EXPECT_EQ(shown["name"].asString(), "小明");
        EXPECT_EQ(shown["role"].asString(), "viewer");
        EXPECT_EQ(shown["userId"].asString(), guest["guestId"].asString());
    }

    // A line over the limit goes nowhere.
    const size_t relayed = relayedMessages().size();
    // A 201-character line is answered with 400. The relayed-message count taken before the post
    // must be unchanged, showing that nothing was sent.
    EXPECT_EQ(chat(*room, guest, std::string(201, 'x')).status, 400);
    EXPECT_EQ(relayedMessages().size(), relayed);
}

TEST_F(WatchChatTest, TheTeachersLinesAndViewersGiftsReachThePage) {
    auto room = openRoom();
    const Json::Value guest = join(*room, "小明");
    auto stream = watch(*room, guest);

    Json::Value data(Json::objectValue);
    data["userId"] = room->userId;
    data["userNick"] = "王老师";
    data["sex"] = "1";
    data["userPic"] = "";
    data["content"] = "今天看 MA20 的支撑";
    Json::Value content(Json::objectValue);
    // The teacher's chat data travels as a JSON string under "Data", inside the envelope that
    // postChat sends, and not as a nested object.
    content["Data"] = data.toStyledString();
    content["Desc"] = "chat";
    ASSERT_TRUE(postChat(*room, envelope(content))["success"].asBool());
    const Json::Value teacherLine = chatEvent(*stream, "今天看 MA20 的支撑");
    ASSERT_FALSE(teacherLine.isNull()) << "the teacher's line did not reach the page";
    EXPECT_EQ(teacherLine["role"].asString(), "teacher");
    EXPECT_EQ(teacherLine["name"].asString(), "王老师");

    Json::Value gift(Json::objectValue);
    gift["desc"] = "newGift";
    gift["data"]["userId"] = "70001";
    gift["data"]["userNick"] = "张三";
    // The page builds the notice text from userNick, giftName and count, so "张三", "鲜花" and "3"
    // give "张三 送了 鲜花 * 3".
    gift["data"]["content"] = "1#鲜花#3#1";
    gift["data"]["giftName"] = "鲜花";
    gift["data"]["count"] = "3";
    Json::Value injection(Json::objectValue);
    injection["liveId"] = room->liveId;
    injection["elements"].append(gift);
    platform().adminPost("im/messages", injection);
    const auto notice = stream->waitFor([](const EventStream::Event& e) {
        return e.name == "notice" && parseJson(e.data)["kind"].asString() == "gift";
    });
    ASSERT_TRUE(notice) << "the gift did not reach the page";
    EXPECT_EQ(parseJson(notice->data)["text"].asString(), "张三 送了 鲜花 * 3");

    // A page opened later starts with what was said before it.
    const Json::Value late = join(*room, "晚来的");
    auto lateStream = watch(*room, late);
    EXPECT_FALSE(chatEvent(*lateStream, "今天看 MA20 的支撑").isNull());
}
