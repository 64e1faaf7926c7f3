/*
 * Tests ViewerMessageGate. Its judge gives a verdict on a custom chat message from its sender and
 * data. A message relayed by the service is admitted whatever its userId. A member's message
 * passes only if its JSON data carries the member's own id as a string userId. An empty sender is
 * unknown, and data over kMaxDataBytes is too large for both kinds of sender. admit logs a
 * rejection once per sender and reason, which a recording appender captures.
 */
#include <gtest/gtest.h>
#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include <mutex>
#include <string>
#include <vector>

#include "app/Logging.h"
#include "session/ViewerMessageGate.h"

namespace {

using Verdict = ViewerMessageGate::Verdict;

struct GateCase {
    const char* name;
    const char* sender;
    bool fromService;
    std::string data;
    Verdict expected;
};

// Builds chat JSON with the given userId; padding adds that many bytes, so the data's size can be
// set exactly.
std::string chatData(const std::string& userId, size_t padding = 0) {
    return R"({"userId":")" + userId + R"(","userNick":"n","content":"hi","pad":")" +
           std::string(padding, 'x') + R"("})";
}

// The second flag marks whether the service sent the message rather than a member.
imcore::IMMessage messageFrom(const char* sender, bool fromService) {
    imcore::IMMessage message;
    message.setGroupId("g1");
    message.setSender(sender, fromService);
    return message;
}

class GateTest : public ::testing::TestWithParam<GateCase> {};

TEST_P(GateTest, JudgesBySenderAccountAndSize) {
    const GateCase& row = GetParam();
    const imcore::IMCustomElem element(row.data, "chat");
    EXPECT_EQ(ViewerMessageGate::judge(messageFrom(row.sender, row.fromService), element),
              row.expected);
}

// kBase is the unpadded size, so padding kLimit − kBase gives data of exactly kLimit bytes, which
// is admitted, and one byte more is too large.
const size_t kLimit = ViewerMessageGate::kMaxDataBytes;
// chatData("70001") without padding, so that padding fills it to an exact size.
const size_t kBase = chatData("70001").size();

// A userId that is numeric, missing or not in JSON data counts as not in the member's own name.
// The member over the limit is refused as too large even though the data is in its own name.
INSTANTIATE_TEST_SUITE_P(
    Senders, GateTest,
    ::testing::Values(
        GateCase{"relayForAnyone", "platform-relay", true, chatData("70001"), Verdict::Admit},
        GateCase{"memberInOwnName", "10002", false, chatData("10002"), Verdict::Admit},
        GateCase{"memberInAnotherName", "10002", false, chatData("70001"), Verdict::NotInOwnName},
        GateCase{"memberWithoutUserId", "10002", false, R"({"content":"hi"})",
                 Verdict::NotInOwnName},
        GateCase{"memberWithNumericUserId", "10002", false, R"({"userId":10002})",
                 Verdict::NotInOwnName},
        GateCase{"memberWithDataNotJson", "10002", false, "not json", Verdict::NotInOwnName},
        GateCase{"unknownSender", "", false, chatData("70001"), Verdict::UnknownSender},
        GateCase{"relayAtTheLimit", "platform-relay", true, chatData("70001", kLimit - kBase),
                 Verdict::Admit},
        GateCase{"relayOverTheLimit", "platform-relay", true, chatData("70001", kLimit - kBase + 1),
                 Verdict::TooLarge},
        GateCase{"memberOverTheLimit", "70001", false, chatData("70001", kLimit),
                 Verdict::TooLarge}),
    [](const ::testing::TestParamInfo<GateCase>& info) { return std::string(info.param.name); });

/// Keeps the text of every line logged while it is attached.
class RecordingAppender : public log4cplus::Appender {
public:
    // Nothing to release; lines stay readable after detaching.
    void close() override {}
    // Returns a copy under the lock, since logging can append from other threads.
    std::vector<std::string> lines() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }

protected:
    // Only the message text is kept, enough to find the sender id in it.
    void append(const log4cplus::spi::InternalLoggingEvent& event) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(event.getMessage());
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

TEST(ViewerMessageGate, LogsOneLinePerSenderAndReason) {
    // The shared pointer owns the appender; the raw pointer is kept so the lines can be read after
    // the appender is detached.
    log4cplus::SharedAppenderPtr appender(new RecordingAppender);
    auto* recording = static_cast<RecordingAppender*>(appender.get());
    log4cplus::Logger& logger = allMessagesLogger();
    logger.addAppender(appender);
    // Logs at every level, so no rejection line is filtered out before it reaches the appender.
    logger.setLogLevel(log4cplus::ALL_LOG_LEVEL);

    ViewerMessageGate gate;
    const imcore::IMCustomElem forged(chatData("70001"), "chat");
    const imcore::IMCustomElem own(chatData("10002"), "chat");
    // A hundred rounds of the same two forgeries give just two lines, one per sender, and the
    // admitted message logs nothing.
    for (int i = 0; i < 100; ++i) {
        EXPECT_FALSE(gate.admit(messageFrom("10002", false), forged));
        EXPECT_FALSE(gate.admit(messageFrom("10003", false), forged));
        EXPECT_TRUE(gate.admit(messageFrom("10002", false), own));
    }
    // Detaching before reading means no more lines arrive while the count is checked.
    logger.removeAppender(appender);

    const std::vector<std::string> lines = recording->lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("10002"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("10003"), std::string::npos) << lines[1];
}

}  // namespace
