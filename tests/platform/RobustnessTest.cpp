/*
 * Sends malformed or oversized requests, one per BadInput case, and checks that each gets a JSON
 * failure with the expected HTTP status and code. The seeded room and question list must then read
 * as before, which shows that the process still serves and that its data did not change. PrintTo
 * makes gtest show a case by its name rather than by its bytes.
 */
#include "PlatformFixture.h"

using vantrel::testsupport::httpGet;
using vantrel::testsupport::httpPost;

struct BadInput {
    const char* name;
    const char* route;
    std::string body;
    long status;
    const char* code;
};

// Without this gtest would print the whole body, which for OversizedBody is more than a megabyte.
void PrintTo(const BadInput& value, std::ostream* out) {
    *out << value.name;
}

class BadInputHandling : public PlatformTest, public ::testing::WithParamInterface<BadInput> {};

TEST_P(BadInputHandling, AnswersJsonFailureAndKeepsServing) {
    const auto result = httpPost(platform().baseUrl() + GetParam().route, GetParam().body);
    EXPECT_EQ(result.status, GetParam().status);
    Json::Value reply;
    ASSERT_TRUE(Json::Reader().parse(result.body, reply)) << result.body;
    EXPECT_FALSE(reply["success"].asBool());
    EXPECT_EQ(reply["code"].asString(), GetParam().code);
    // Still alive and unchanged.
    EXPECT_EQ(roomRecord("20003")["state"].asString(), "OVER");
    EXPECT_EQ(
        call("/live/askQueList",
             {{"liveId", "30001"}, {"pageSize", "10"}, {"pageNumber", "1"}})["data"]["noneCount"]
            .asInt(),
        3);
}

INSTANTIATE_TEST_SUITE_P(
    Platform, BadInputHandling,
    ::testing::Values(
        BadInput{"UnknownPath", "live/nothingHere", "a=1", 404, "404"},
        BadInput{"BinaryBody", "sign/pcLogin", std::string("\x00\xff\xfe=\x01&&&=", 9), 200,
                 "10001"},
        BadInput{"PageSizeNotANumber", "live/askQueList", "liveId=30001&pageSize=abc&pageNumber=0",
                 200, "10002"},
        BadInput{"NegativePage", "live/askQueList", "liveId=30001&pageSize=10&pageNumber=-1", 200,
                 "10002"},
        BadInput{"HugePageSize", "live/askQueList",
                 "liveId=30001&pageSize=99999999999999999999&pageNumber=0", 200, "10002"},
        BadInput{"BrokenPercent", "live/pcCreateLive", "roomId=%2&userId=%zz", 200, "30001"},
        BadInput{"OversizedBody", "imvisitor/chat", std::string(1024 * 1024 + 1, 'a'), 413, "413"},
        BadInput{"AdminNotJson", "admin/questions", "{\"liveId\":", 400, "10002"},
        BadInput{"AdminWrongType", "admin/viewers", "{\"liveId\":30001,\"userId\":\"1\"}", 400,
                 "10002"},
        BadInput{"AdminUnknownLive", "admin/questions", "{\"liveId\":\"1\",\"content\":\"x\"}", 400,
                 "10002"},
        BadInput{"AdminArchiveEscapes", "admin/archives/..%2Fetc", "x", 400, "10002"}),
    [](const ::testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

// A GET to an unknown path is also answered with 404 and a JSON failure body, not only a POST.
TEST_F(PlatformTest, UnknownGetPathIsJson404) {
    const auto result = httpGet(platform().baseUrl() + "download/none.zip");
    EXPECT_EQ(result.status, 404);
    Json::Value reply;
    ASSERT_TRUE(Json::Reader().parse(result.body, reply));
    EXPECT_FALSE(reply["success"].asBool());
}
