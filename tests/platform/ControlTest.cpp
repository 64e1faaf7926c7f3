/*
 * Tests the fake platform's own controls: its request log, route matching and fault injection.
 * platform() records each request with its raw path, a route with the leading slashes removed, and
 * decoded form fields. setFault replaces the reply for a route with a status, a malformed or
 * oversized body, a dropped connection or a delay, for a given number of requests. clearRequests
 * and clearFaults reset the log and the faults between the steps of a test.
 */
#include "PlatformFixture.h"

#include <curl/curl.h>

using vantrel::testsupport::FaultSpec;
using vantrel::testsupport::httpPost;

// The body repeats key a, uses + for a space and percent escapes, and ends a value with a bare %.
// The log must keep all six pairs in the order sent and decode each one, while leaving the bare %
// as it is.
TEST_F(PlatformTest, RequestLogKeepsFieldsInOrderDecoded) {
    platform().clearRequests();
    const std::string body = "b=x+y&a=1&c=%26%3D%2B%25&d=%E7%8E%8B&e=50%&a=2";
    ASSERT_EQ(httpPost(platform().baseUrl() + "/system/notice", body).status, 200);

    const auto requests = platform().requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request.method, "POST");
    // baseUrl ends in a slash, so the raw path keeps both slashes while route strips them.
    EXPECT_EQ(request.path, "//system/notice");
    EXPECT_EQ(request.route, "system/notice");
    EXPECT_EQ(request.body, body);
    const vantrel::testsupport::FormPairs expected = {{"b", "x y"}, {"a", "1"},   {"c", "&=+%"},
                                                      {"d", "王"},  {"e", "50%"}, {"a", "2"}};
    EXPECT_EQ(request.fields, expected);

    platform().clearRequests();
    EXPECT_TRUE(platform().requests().empty());
}

TEST_F(PlatformTest, PathsWorkWithAndWithoutLeadingSlash) {
    // All three spellings reach one route, so requestsTo counts three.
    for (const char* route : {"live/myLiveRoom", "/live/myLiveRoom", "//live/myLiveRoom"}) {
        EXPECT_TRUE(call(route, {{"userId", "10001"}})["success"].asBool()) << route;
    }
    EXPECT_EQ(platform().requestsTo("live/myLiveRoom").size(), 3u);
}

// The expected outcome of one fault: curl's result code, the HTTP status (0 when no reply came),
// and whether the body parses as a JSON object.
struct FaultCase {
    const char* name;
    FaultSpec fault;
    int curlCode;
    long status;
    bool parsable;
};

// gtest prints the case name on failure instead of the struct's raw bytes.
void PrintTo(const FaultCase& value, std::ostream* out) {
    *out << value.name;
}

class FaultControl : public PlatformTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultControl, ReplacesTheReplyAndLeavesStateAlone) {
    platform().setFault(GetParam().fault);
    const auto result =
        platform().post("/live/pcCreateLive", {{"roomId", "20003"}, {"userId", "10001"}});
    EXPECT_EQ(result.curlCode, GetParam().curlCode);
    EXPECT_EQ(result.status, GetParam().status);
    Json::Value reply;
    const bool parsed = Json::Reader().parse(result.body, reply) && reply.isObject();
    EXPECT_EQ(parsed, GetParam().parsable);
    // The request was received and logged, but the broadcast was not created.
    EXPECT_EQ(platform().requestsTo("live/pcCreateLive").size(), 1u);
    // The faulted request is logged but not processed, so room 20003 stays OVER.
    EXPECT_EQ(roomRecord("20003")["state"].asString(), "OVER");

    // With the fault cleared, the same create succeeds, which shows the fault left no state
    // behind.
    platform().clearFaults();
    EXPECT_TRUE(
        call("/live/pcCreateLive", {{"roomId", "20003"}, {"userId", "10001"}})["success"].asBool());
}

// A fault route matches with or without a leading slash, and "*" matches every route. A dropped
// reply leaves curl with CURLE_GOT_NOTHING and status 0.
INSTANTIATE_TEST_SUITE_P(
    Platform, FaultControl,
    ::testing::Values(
        FaultCase{"Status500", {"live/pcCreateLive", 0, false, 500, "", -1}, CURLE_OK, 500, true},
        FaultCase{"Malformed",
                  {"/live/pcCreateLive", 0, false, 0, "malformed", -1},
                  CURLE_OK,
                  200,
                  false},
        FaultCase{
            "Dropped", {"live/pcCreateLive", 0, true, 0, "", -1}, CURLE_GOT_NOTHING, 0, false},
        FaultCase{"AllRoutesOnce", {"*", 0, false, 503, "", 1}, CURLE_OK, 503, true}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST_F(PlatformTest, OversizedBodyExceedsEveryReplyBuffer) {
    platform().setFault({"system/version", 0, false, 0, "oversized", -1});
    const auto result = platform().post("system/version", {{"type", "PC"}});
    EXPECT_EQ(result.status, 200);
    // The oversized reply is still valid JSON, larger than 204800 bytes.
    EXPECT_GT(result.body.size(), 204800u);
    Json::Value reply;
    EXPECT_TRUE(Json::Reader().parse(result.body, reply));
}

TEST_F(PlatformTest, DelayOutlastsAShortClientLimitThenServes) {
    // A 3000 ms delay outlasts the 300 ms limit passed to httpPost, so the client times out.
    platform().setFault({"system/notice", 3000, false, 0, "", 1});
    const auto late = httpPost(platform().baseUrl() + "system/notice",
                               "liveId=", "application/x-www-form-urlencoded", 300);
    EXPECT_EQ(late.curlCode, CURLE_OPERATION_TIMEDOUT);
    // The fault applied once; the next request is served at once.
    EXPECT_TRUE(call("system/notice", {{"liveId", ""}})["success"].asBool());
}

TEST_F(PlatformTest, FaultWithCountAppliesThatOften) {
    platform().setFault({"system/notice", 0, false, 500, "", 2});
    EXPECT_EQ(platform().post("system/notice", {}).status, 500);
    EXPECT_EQ(platform().post("system/notice", {}).status, 500);
    EXPECT_EQ(platform().post("system/notice", {}).status, 200);
    // After two uses the count is spent and the fault is gone from the platform's state.
    EXPECT_TRUE(platform().readBack("faults").empty());
}
