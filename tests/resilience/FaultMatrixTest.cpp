// One live broadcast through the real controller, taken through a series of network faults on
// its IM link, the XMPP server, the media server and the platform, one after the other. After
// each: the broadcast still runs and the member's stream is published again, the viewers' lines
// sent meanwhile are on the screen exactly once, the connection light went amber (or red) and
// back to green, and the GUI thread never stalled.
#include <QElapsedTimer>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "BroadcastUnderFaults.h"
#include "MediaTools.h"
#include "controller/DirectOpt.h"
#include "session/CUserInfo.h"

using vantrel::testsupport::FaultSpec;

namespace {

// What the watch catches is the GUI thread waiting on a network that does not answer: such a
// wait lasts as long as a transfer's or a request's time limit (seconds). A busy machine delays
// the watch's own tick by a couple of hundred milliseconds at times, so the bound sits well above
// that and well below any time limit. How smooth the screen stays is measured by the benchmarks.
constexpr qint64 kLongestStallMs = 1000;
constexpr int kRecoveryPatienceMs = 60000;

struct FaultRow {
    const char* name;
    std::function<void()> begin;
    /// How long the fault lasts; viewers write at its start and halfway through.
    int holdMs;
    std::function<void()> end;
    /// The media server lost the stream, so it must accept it anew (not merely keep it).
    bool streamRestarts;
};

class FaultMatrix : public BroadcastUnderFaults {
protected:
    /// Applies one fault to the running broadcast and checks every outcome once it is over.
    void runRow(const FaultRow& row) {
        SCOPED_TRACE(row.name);
        const std::string before = offGui([this] { return publishingSince(); });
        ASSERT_FALSE(before.empty()) << "the stream was not published when the fault began";
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_health->level() == ConnectionHealth::Green; },
                                    kPatienceMs))
            << "the light is not green before the fault: " << lightText();
        m_worstLevel = ConnectionHealth::Green;
        m_platform->clearRequests();
        std::vector<std::string> lines;
        const auto viewerWrites = [&] {
            lines.push_back(std::string(row.name) + ", line " + std::to_string(lines.size() + 1));
            injectViewerChat(lines.back());
        };
        QElapsedTimer took;
        took.start();
        m_stallWatch.start();

        offGui(row.begin);
        viewerWrites();
        QTest::qWait(row.holdMs / 2);
        viewerWrites();
        QTest::qWait(row.holdMs - row.holdMs / 2);
        offGui(row.end);

        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                for (const std::string& line : lines) {
                    if (timesShown(line) == 0) {
                        return false;
                    }
                }
                return true;
            },
            kRecoveryPatienceMs))
            << "viewers' lines sent during the fault are missing";
        EXPECT_TRUE(eventually(
            [&] {
                const std::string since = publishingSince();
                return !since.empty() && (!row.streamRestarts || since != before);
            },
            kRecoveryPatienceMs))
            << "the member's stream is not published again";
        if (row.streamRestarts) {
            const std::string announced = m_session->streamUrl;
            EXPECT_TRUE(eventually(
                [&] {
                    return mediatest::probeCodecs(announced, 10) ==
                           std::set<std::string>{"h264", "aac"};
                },
                kRecoveryPatienceMs))
                << "the announced stream does not play again";
        }
        EXPECT_TRUE(QTest::qWaitFor([this] { return m_health->level() == ConnectionHealth::Green; },
                                    kRecoveryPatienceMs))
            << "the light did not turn green again: " << lightText();
        EXPECT_GE(m_worstLevel, ConnectionHealth::Amber) << "the light never showed the fault";
        m_stallWatch.stop();

        EXPECT_TRUE(m_controller->is_direct());
        EXPECT_TRUE(offGui([this] { return m_platform->requestsTo("live/pcEndLive"); }).empty())
            << "the broadcast was ended";
        for (const std::string& line : lines) {
            EXPECT_EQ(timesShown(line), 1) << line;
        }
        EXPECT_LE(m_stallWatch.longestGapMs(), kLongestStallMs) << "the GUI thread stalled";
        std::cout << "[ row      ] " << row.name << ": recovered after " << took.elapsed()
                  << " ms, longest GUI stall " << m_stallWatch.longestGapMs()
                  << " ms, light at worst " << m_worstLevel << std::endl;
        m_allLines.insert(m_allLines.end(), lines.begin(), lines.end());
    }

    std::string lightText() const {
        return (m_health->platformText() + " / " + m_health->chatText() + " / " +
                m_health->streamText())
            .toStdString();
    }

    std::vector<std::string> m_allLines;
};

TEST_F(FaultMatrix, ABroadcastRidesOutEveryFault) {
    goLiveWithTheCamera("20001");
    ASSERT_FALSE(HasFatalFailure());

    const auto clearPlatformFaults = [this] { m_platform->clearFaults(); };
    const std::vector<FaultRow> rows{
        {"IM cut for 3 s", [this] { m_imLink->cut(); }, 3000, [this] { m_imLink->restore(); },
         false},
        {"IM black-holed for 20 s", [this] { m_imLink->blackHole(); }, 20000,
         [this] { m_imLink->restore(); }, false},
        {"Prosody restarted", [this] { m_prosody.restart(); }, 0, [] {}, false},
        {"media server killed and restarted", [this] { m_media.kill(); }, 2000,
         [this] { m_media.restart(); }, true},
        {"platform answering 500 for 30 s", [this] { m_platformLink->answerHttpError(500); }, 30000,
         [this] { m_platformLink->restore(); }, false},
        {"platform answering 7 s late",
         [this] {
             FaultSpec late;
             late.path = "*";
             late.delayMs = 7000;
             m_platform->setFault(late);
         },
         15000, clearPlatformFaults, false},
        {"platform dropping connections",
         [this] {
             FaultSpec dropping;
             dropping.path = "*";
             dropping.drop = true;
             m_platform->setFault(dropping);
         },
         10000, clearPlatformFaults, false},
    };
    for (const FaultRow& row : rows) {
        runRow(row);
        ASSERT_FALSE(HasFatalFailure());
    }

    // Nothing arrived twice late either.
    for (const std::string& line : m_allLines) {
        EXPECT_EQ(timesShown(line), 1) << line;
    }
    if (!m_messageBoxes.isEmpty()) {
        std::cout << "[ notices  ] " << m_messageBoxes.join(" | ").toStdString() << std::endl;
    }
}

}  // namespace
