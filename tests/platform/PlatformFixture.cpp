/*
 * Shared helpers of the PlatformTest fixture. SetUp starts a default platform process for each
 * test, and call forwards to postJson on that process, so every helper talks to the current test's
 * process.
 */
#include "PlatformFixture.h"

using vantrel::testsupport::FormPairs;
using vantrel::testsupport::PlatformProcess;

// An ASSERT in SetUp ends the test before its body runs when the process did not start, and
// startError goes into the message.
void PlatformTest::SetUp() {
    m_platform = std::make_unique<PlatformProcess>();
    ASSERT_TRUE(m_platform->running()) << m_platform->startError();
}

Json::Value PlatformTest::call(const std::string& route, const FormPairs& fields) {
    return m_platform->postJson(route, fields);
}

std::string PlatformTest::digest(const std::string& password) {
    return vantrel::testsupport::loginDigest(password);
}

Json::Value PlatformTest::loginTeacher() {
    const Json::Value reply = call("sign/pcLogin", {{"phone", "13900000001"},
                                                    {"pwd", digest("demo1234")},
                                                    {"ip", "127.0.0.1"},
                                                    {"device", "PC"},
                                                    {"version", "1.2.1"},
                                                    {"token", ""}});
    // EXPECT rather than ASSERT, so a failed login is reported and the caller still gets
    // reply["data"].
    EXPECT_TRUE(reply["success"].asBool());
    return reply["data"];
}

Json::Value PlatformTest::createLiveInOverRoom() {
    const Json::Value reply =
        call("/live/pcCreateLive", {{"roomId", "20003"}, {"userId", "10001"}});
    EXPECT_TRUE(reply["success"].asBool()) << reply.toStyledString();
    return reply["data"];
}

Json::Value PlatformTest::roomRecord(const std::string& roomId) {
    const Json::Value reply =
        call("/live/myLiveRoom",
             {{"userId", "10001"}, {"token", "0"}, {"version", "1.2.1"}, {"device", "PC"}});
    // Returns the first room whose roomId matches. With no match it returns a null value, whose
    // fields read as empty, so roomRecord("x")["state"].asString() gives "".
    for (const Json::Value& room : reply["data"]) {
        if (room["roomId"].asString() == roomId) {
            return room;
        }
    }
    return Json::Value();
}
