// The share facade against a library double: what it offers, what a pick sends to the capture
// and remembers, and the notice when a shared window closes.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QVariantMap>
#include <string>
#include <vector>

#include "controller/DeviceNotices.h"
#include "controller/ShareSources.h"

namespace {

using Source = avengine::AVCaptureSource;
using Target = avengine::AVCaptureTarget;

// The fixture lists two 960×600 monitors side by side, the left one primary, and one window of
// chartpro. The make() helper builds a ShareSources facade whose list, capture, memory and notices
// all point back into this fixture.
class ShareSourcesTest : public ::testing::Test {
protected:
    ShareSourcesTest() {
        Source primary;
        primary.kind = Source::Monitor;
        primary.id = "monitor:left";
        primary.title = "left";
        primary.width = 960;
        primary.height = 600;
        primary.primary = true;
        Source second = primary;
        second.id = "monitor:right";
        second.title = "right";
        second.left = 960;
        second.primary = false;
        Source chart;
        chart.kind = Source::Window;
        chart.id = "window:0x600001";
        chart.title = "K线";
        chart.application = "chartpro";
        m_listed = {primary, second, chart};
    }

    // Listing always succeeds with m_listed; capturing fails with 1301 while m_refuse is set, or
    // else records the target. Each text the facade remembers is appended to m_remembered.
    std::unique_ptr<ShareSources> make(const std::string& remembered) {
        return std::make_unique<ShareSources>(
            ShareSources::Backend{[this](std::vector<Source>& sources) {
                                      sources = m_listed;
                                      return 0;
                                  },
                                  [this](const Target& target) {
                                      if (m_refuse) {
                                          return 1301;
                                      }
                                      m_targets.push_back(target);
                                      return 0;
                                  }},
            ShareSources::Memory{remembered,
                                 [this](const std::string& text) { m_remembered.push_back(text); }},
            m_notices);
    }

    // Read by the list callback at call time, so a test can change it before the next refresh or
    // loss.
    std::vector<Source> m_listed;
    bool m_refuse = false;
    std::vector<Target> m_targets;
    // One entry per write to the remembered choice.
    std::vector<std::string> m_remembered;
    DeviceNotices m_notices;
};

// Each source becomes a map with its sourceId, kind, x position, primary flag and title.
TEST_F(ShareSourcesTest, OffersEverySourceWithItsPlaceAndKind) {
    auto shares = make("");
    shares->refresh();
    const QVariantList sources = shares->sources();
    ASSERT_EQ(sources.size(), 3);
    const QVariantMap right = sources[1].toMap();
    EXPECT_EQ(right["sourceId"].toString(), "monitor:right");
    EXPECT_EQ(right["kind"].toString(), "monitor");
    EXPECT_EQ(right["x"].toInt(), 960);
    EXPECT_FALSE(right["primary"].toBool());
    const QVariantMap chart = sources[2].toMap();
    EXPECT_EQ(chart["kind"].toString(), "window");
    EXPECT_EQ(chart["title"].toString(), QStringLiteral("K线"));
}

// The window is remembered by application and title. Picking it again sends nothing new to memory.
// chooseRegion takes x, y, width and height: 100+640 gives right 740 and 50+360 gives bottom 410,
// and the label shows the size.
TEST_F(ShareSourcesTest, APickGoesToTheCaptureAndIsRememberedOnce) {
    auto shares = make("");
    shares->refresh();
    QSignalSpy chosen(shares.get(), &ShareSources::chosenChanged);
    ASSERT_TRUE(shares->chooseSource("window:0x600001"));
    ASSERT_EQ(m_targets.size(), 1u);
    EXPECT_EQ(m_targets[0].kind, Target::Window);
    EXPECT_EQ(m_targets[0].sourceId, "window:0x600001");
    EXPECT_EQ(shares->chosenLabel(), QStringLiteral("窗口：K线"));
    EXPECT_EQ(chosen.count(), 1);

    // The same pick again changes nothing in config.ini.
    ASSERT_TRUE(shares->chooseSource("window:0x600001"));
    EXPECT_EQ(m_remembered, std::vector<std::string>{"window:chartpro\tK线"});

    ASSERT_TRUE(shares->chooseRegion(100, 50, 640, 360));
    EXPECT_EQ(m_targets.back().kind, Target::Region);
    EXPECT_EQ(m_targets.back().right, 740);
    EXPECT_EQ(m_targets.back().bottom, 410);
    EXPECT_EQ(m_remembered.back(), "region:100,50,740,410");
    EXPECT_EQ(shares->chosenLabel(), QStringLiteral("区域 640×360"));
}

// An unknown id and a region with no width are refused before reaching the capture. A capture
// refusal also returns false. In none of these is anything recorded or remembered.
TEST_F(ShareSourcesTest, APickThatCannotBeSharedChangesNothing) {
    auto shares = make("monitor:right");
    shares->refresh();
    EXPECT_FALSE(shares->chooseSource("window:0xdead"));
    EXPECT_FALSE(shares->chooseRegion(0, 0, 0, 100));
    m_refuse = true;
    EXPECT_FALSE(shares->chooseSource("monitor:left"));
    EXPECT_TRUE(m_targets.empty());
    EXPECT_TRUE(m_remembered.empty());
}

// applyRemembered needs no prior refresh. It resolves the remembered text, sends the target and
// labels it, but writes nothing back, since the choice is already stored.
TEST_F(ShareSourcesTest, TheRememberedChoiceIsAppliedAtTheRoomsEntry) {
    auto shares = make("monitor:right");
    shares->applyRemembered();
    ASSERT_EQ(m_targets.size(), 1u);
    EXPECT_EQ(m_targets[0].kind, Target::Monitor);
    EXPECT_EQ(m_targets[0].sourceId, "monitor:right");
    EXPECT_EQ(shares->chosenId(), "monitor:right");
    EXPECT_EQ(shares->chosenLabel(), QStringLiteral("整个屏幕 right"));
    EXPECT_TRUE(m_remembered.empty());
}

// With the window gone from the list, targetLost is given monitor:left. The facade raises one
// notice naming that screen and switches chosenId to it, but leaves the remembered window choice
// as the only write.
TEST_F(ShareSourcesTest, AClosedWindowIsToldAndTheChoiceKeptForTheProgramsNextWindow) {
    auto shares = make("");
    shares->refresh();
    ASSERT_TRUE(shares->chooseSource("window:0x600001"));
    QSignalSpy notices(&m_notices, &DeviceNotices::noticed);
    m_listed.pop_back();
    shares->targetLost("monitor:left");
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices[0][0].toString(), QStringLiteral("共享的窗口已关闭，现在共享整个屏幕 left"));
    EXPECT_EQ(shares->chosenId(), "monitor:left");
    EXPECT_EQ(m_remembered.size(), 1u);
}

}  // namespace
