/*
 * Drives the connection-health model through table rows of link reports, stream figures and clock
 * advances, then checks the overall level and one link's level and status text. Harness owns the
 * model and a millisecond clock that it hands in as a lambda. Time passes only when an After step
 * adds to that clock and calls refresh, so every timeout is reached without waiting. Two further
 * tests count the change signals the model emits.
 */
#include <gtest/gtest.h>

#include <QString>
#include <vector>

#include "controller/ConnectionHealth.h"

namespace {

enum class Link { Platform, Chat, Stream };

/// One input to the model: a link's report, the stream's figures, or time passing.
struct Step {
    // Harness::apply maps each kind to one model call: Up and Down go to the link's setter,
    // Figures to setStreamFigures, and After to a clock advance followed by refresh.
    enum Kind { Up, Down, Figures, After } kind;
    Link link = Link::Chat;
    qint64 value = 0;   // After: milliseconds; Figures: the bitrate
    qint64 value2 = 0;  // Figures: pictures dropped in the last 10 s
};

Step up(Link link) {
    return {Step::Up, link};
}
Step down(Link link) {
    return {Step::Down, link};
}
Step after(qint64 ms) {
    return {Step::After, Link::Chat, ms};
}
Step figures(qint64 bitrate, qint64 dropped) {
    return {Step::Figures, Link::Stream, bitrate, dropped};
}

struct HealthCase {
    const char* name;
    /// Start with every link connected (else the start state: chat and stream connecting).
    bool connectedFirst;
    std::vector<Step> steps;
    // These are checked after the last step: level is the overall level, and link picks whose
    // level and text must equal linkLevel and linkText.
    int level;
    Link link;
    int linkLevel;
    const char* linkText;
};

/// The model with a clock the test moves.
class Harness {
public:
    // The clock reads now through this on every call, so the model sees each advance; now is
    // declared before health, so it is already set when the model is built.
    Harness() : health([this] { return now; }) {}

    void apply(const Step& step) {
        switch (step.kind) {
            case Step::Up:
            case Step::Down:
                report(step.link, step.kind == Step::Up);
                break;
            case Step::Figures:
                health.setStreamFigures(quint64(step.value), quint64(step.value2));
                break;
            case Step::After:
                now += step.value;
                health.refresh();
                break;
        }
    }

    void report(Link link, bool connected) {
        switch (link) {
            case Link::Platform:
                health.setPlatformReachable(connected);
                break;
            case Link::Chat:
                health.setChatConnected(connected);
                break;
            case Link::Stream:
                health.setStreamConnected(connected);
                break;
        }
    }

    int levelOf(Link link) const {
        return link == Link::Platform ? health.platformLevel()
               : link == Link::Chat   ? health.chatLevel()
                                      : health.streamLevel();
    }

    QString textOf(Link link) const {
        return link == Link::Platform ? health.platformText()
               : link == Link::Chat   ? health.chatText()
                                      : health.streamText();
    }

    qint64 now = 1000000;
    ConnectionHealth health;
};

class ConnectionHealthTest : public ::testing::TestWithParam<HealthCase> {};

TEST_P(ConnectionHealthTest, ShowsTheLevelAndTheLinkText) {
    const HealthCase& row = GetParam();
    Harness harness;
    // Without this the model stays in its start state, with chat and stream connecting; the
    // platform is never reported here, and PlatformConnectedFromTheStart shows that it starts
    // green.
    if (row.connectedFirst) {
        harness.report(Link::Chat, true);
        harness.report(Link::Stream, true);
    }
    for (const Step& step : row.steps) {
        harness.apply(step);
    }
    EXPECT_EQ(harness.health.level(), row.level);
    EXPECT_EQ(harness.levelOf(row.link), row.linkLevel);
    EXPECT_EQ(harness.textOf(row.link), QString::fromUtf8(row.linkText));
}

HealthCase row(const char* name, bool connectedFirst, std::vector<Step> steps, int level, Link link,
               int linkLevel, const char* linkText) {
    return HealthCase{name, connectedFirst, std::move(steps), level, link, linkLevel, linkText};
}

constexpr int G = ConnectionHealth::Green;
constexpr int A = ConnectionHealth::Amber;
constexpr int R = ConnectionHealth::Red;

// Red needs strictly more than 30 s: a loss followed by after(30000) is still amber, and by
// after(30001) it is red. In ARepeatedLossKeepsItsFirstTime the second Down at 20000 ms does not
// restart the wait, so 11000 ms later 31000 ms have passed and it is red. In ANewAttemptWaitsAgain
// a Down turns a never-connected stream, red after 40 s, back to amber. RedOutranksDrops keeps the
// stream amber while the overall level takes chat's red.
INSTANTIATE_TEST_SUITE_P(
    Links, ConnectionHealthTest,
    ::testing::Values(
        row("AllConnected", true, {}, G, Link::Chat, G, "聊天：连接正常"),
        row("PlatformConnectedFromTheStart", true, {}, G, Link::Platform, G, "平台：连接正常"),
        row("ChatLost", true, {down(Link::Chat), after(1000)}, A, Link::Chat, A,
            "聊天：连接中断，正在重新连接…"),
        row("ChatLostForThirtySecondsIsStillAmber", true, {down(Link::Chat), after(30000)}, A,
            Link::Chat, A, "聊天：连接中断，正在重新连接…"),
        row("ChatLostForMoreThanThirtySeconds", true, {down(Link::Chat), after(30001)}, R,
            Link::Chat, R, "聊天：已断开超过30秒，正在重新连接…"),
        row("ChatBackAfterRed", true, {down(Link::Chat), after(40000), up(Link::Chat)}, G,
            Link::Chat, G, "聊天：连接正常"),
        row("PlatformUnreachable", true, {down(Link::Platform), after(2000)}, A, Link::Platform, A,
            "平台：连接中断，正在重新连接…"),
        row("PlatformUnreachableForMoreThanThirtySeconds", true,
            {down(Link::Platform), after(31000)}, R, Link::Platform, R,
            "平台：已断开超过30秒，正在重新连接…"),
        row("StreamLostForMoreThanThirtySeconds", true, {down(Link::Stream), after(31000)}, R,
            Link::Stream, R, "推流：已断开超过30秒，正在重新连接…"),
        row("ARepeatedLossKeepsItsFirstTime", true,
            {down(Link::Stream), after(20000), down(Link::Stream), after(11000)}, R, Link::Stream,
            R, "推流：已断开超过30秒，正在重新连接…"),
        row("OtherLinksStayGreenBesideALostOne", true, {down(Link::Stream), after(31000)}, R,
            Link::Chat, G, "聊天：连接正常"),
        row("DropsInTheLastTenSeconds", true, {figures(800000, 12)}, A, Link::Stream, A,
            "推流：网络拥堵，部分画面未能发出"),
        row("DropsAgedOut", true, {figures(800000, 12), after(10000), figures(800000, 0)}, G,
            Link::Stream, G, "推流：连接正常"),
        row("RedOutranksDrops", true, {figures(800000, 5), down(Link::Chat), after(31000)}, R,
            Link::Stream, A, "推流：网络拥堵，部分画面未能发出"),
        row("NeverConnectedChat", false, {after(1000)}, A, Link::Chat, A, "聊天：正在连接…"),
        row("NeverConnectedForMoreThanThirtySeconds", false, {after(31000)}, R, Link::Chat, R,
            "聊天：无法连接"),
        row("ANewAttemptWaitsAgain", false,
            {after(40000), up(Link::Chat), down(Link::Stream), after(1000)}, A, Link::Stream, A,
            "推流：正在连接…"),
        row("AFirstConnection", false, {after(40000), up(Link::Chat), up(Link::Stream)}, G,
            Link::Stream, G, "推流：连接正常")),
    [](const ::testing::TestParamInfo<HealthCase>& info) { return info.param.name; });

// Only real changes signal: the Down gives amber, the repeated Down nothing, 10000 ms nothing,
// 21000 more makes 31000 and red, 1000 more nothing, and the Up gives green, so there are three
// level changes and three link changes.
TEST(ConnectionHealthSignals, TellEachChangeOnce) {
    Harness harness;
    harness.report(Link::Chat, true);
    harness.report(Link::Stream, true);
    std::vector<int> levels;
    int linkChanges = 0;
    QObject::connect(&harness.health, &ConnectionHealth::levelChanged,
                     [&] { levels.push_back(harness.health.level()); });
    QObject::connect(&harness.health, &ConnectionHealth::linksChanged, [&] { ++linkChanges; });

    harness.report(Link::Chat, false);
    harness.report(Link::Chat, false);
    harness.apply(after(10000));
    harness.apply(after(21000));
    harness.apply(after(1000));
    harness.report(Link::Chat, true);

    EXPECT_EQ(levels, (std::vector<int>{ConnectionHealth::Amber, ConnectionHealth::Red,
                                        ConnectionHealth::Green}));
    EXPECT_EQ(linkChanges, 3);
}

// figuresChanged fires once for two identical calls, and the getters return the values last set.
TEST(ConnectionHealthSignals, CarryTheStreamFigures) {
    Harness harness;
    int changes = 0;
    QObject::connect(&harness.health, &ConnectionHealth::figuresChanged, [&] { ++changes; });
    harness.health.setStreamFigures(1500000, 3);
    harness.health.setStreamFigures(1500000, 3);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(harness.health.bitrateSent(), 1500000u);
    EXPECT_EQ(harness.health.framesDropped(), 3u);
}

}  // namespace
