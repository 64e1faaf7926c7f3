#include "PlatformFixture.h"

#include <openssl/evp.h>

using vantrel::testsupport::FormPairs;
using vantrel::testsupport::PlatformProcess;

void PlatformTest::SetUp() {
    m_platform = std::make_unique<PlatformProcess>();
    ASSERT_TRUE(m_platform->running()) << m_platform->startError();
}

Json::Value PlatformTest::call(const std::string& route, const FormPairs& fields) {
    return m_platform->postJson(route, fields);
}

std::string PlatformTest::digest(const std::string& password) {
    const std::string input = "qorvexa" + password;
    unsigned char bytes[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(input.data(), input.size(), bytes, &length, EVP_md5(), nullptr);
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex.push_back(kDigits[bytes[i] >> 4]);
        hex.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return hex;
}

Json::Value PlatformTest::loginTeacher() {
    const Json::Value reply = call("sign/pcLogin", {{"phone", "13900000001"},
                                                    {"pwd", digest("demo1234")},
                                                    {"ip", "127.0.0.1"},
                                                    {"device", "PC"},
                                                    {"version", "1.2.1"},
                                                    {"token", ""}});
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
    for (const Json::Value& room : reply["data"]) {
        if (room["roomId"].asString() == roomId) {
            return room;
        }
    }
    return Json::Value();
}
