// The share choice that outlives the program: its config.ini text, and how it is found again
// among the monitors and windows of a later run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controller/ShareChoice.h"

namespace {

using Source = avengine::AVCaptureSource;
using Target = avengine::AVCaptureTarget;

// Builds a 1080-high monitor whose id is "monitor:" followed by its name.
Source monitor(const std::string& name, int left, int width, bool primary) {
    Source source;
    source.kind = Source::Monitor;
    source.id = "monitor:" + name;
    source.title = name;
    source.left = left;
    source.width = width;
    source.height = 1080;
    source.primary = primary;
    return source;
}

// Builds an 800×600 window with an explicit id, owning application and title.
Source window(const std::string& id, const std::string& application, const std::string& title) {
    Source source;
    source.kind = Source::Window;
    source.id = id;
    source.application = application;
    source.title = title;
    source.width = 800;
    source.height = 600;
    return source;
}

// Two monitors side by side, the charting program's two windows (topmost first) and another.
const std::vector<Source> kDesktop = {
    monitor("DP-1", 0, 1920, true),
    monitor("HDMI-1", 1920, 1920, false),
    window("window:0x3a00007", "chartpro", "上证指数 日K"),
    window("window:0x3a00011", "chartpro", "自选股"),
    window("window:0x4400002", "notes", "讲义.txt"),
};

// The remembered text and the target it must resolve to; an empty source id with Monitor is what
// each fallback case expects.
struct ResolveCase {
    const char* name;
    std::string remembered;
    Target::Kind kind;
    std::string sourceId;
};

std::ostream& operator<<(std::ostream& out, const ResolveCase& row) {
    return out << row.name;
}

class ShareChoiceResolve : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ShareChoiceResolve, FindsTheRememberedSourceOrFallsBackToThePrimaryMonitor) {
    const ResolveCase& row = GetParam();
    // fromText parses the stored text and resolve matches it against the current sources.
    const Target target = ShareChoice::fromText(row.remembered).resolve(kDesktop);
    EXPECT_EQ(target.kind, row.kind);
    EXPECT_EQ(target.sourceId, row.sourceId);
}

// The empty text and an unknown prefix fall back. A monitor text is matched by its id. A window
// text holds the application and the title split by a tab: the title is tried first, and otherwise
// the application's first listed window is taken. A missing tab or an application with no window
// also falls back.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShareChoiceResolve,
    ::testing::Values(
        ResolveCase{"default", "", Target::Monitor, ""},
        ResolveCase{"second_monitor", "monitor:HDMI-1", Target::Monitor, "monitor:HDMI-1"},
        ResolveCase{"monitor_unplugged", "monitor:DP-2", Target::Monitor, ""},
        ResolveCase{"same_window", "window:chartpro\t自选股", Target::Window, "window:0x3a00011"},
        // The symbol on show changed the title: the program's topmost window.
        ResolveCase{"retitled_window", "window:chartpro\t深证成指 周K", Target::Window,
                    "window:0x3a00007"},
        ResolveCase{"program_not_running", "window:tradeview\t行情", Target::Monitor, ""},
        ResolveCase{"malformed", "window:no tab here", Target::Monitor, ""},
        ResolveCase{"unknown_kind", "screen:1", Target::Monitor, ""}),
    [](const ::testing::TestParamInfo<ResolveCase>& info) { return info.param.name; });

TEST(ShareChoice, ARegionIsKeptWhileItStillLiesOnAMonitor) {
    // 2000 to 2800 lies within HDMI-1, which spans 1920 to 3840, so the region is kept with its
    // edges as given; 4000 to 4800 lies past every monitor.
    const Target onSecond = ShareChoice::fromText("region:2000,100,2800,700").resolve(kDesktop);
    EXPECT_EQ(onSecond.kind, Target::Region);
    EXPECT_EQ(onSecond.left, 2000);
    EXPECT_EQ(onSecond.top, 100);
    EXPECT_EQ(onSecond.right, 2800);
    EXPECT_EQ(onSecond.bottom, 700);

    // The monitor it lay on is gone.
    const Target offDesktop = ShareChoice::fromText("region:4000,100,4800,700").resolve(kDesktop);
    EXPECT_EQ(offDesktop.kind, Target::Monitor);
    EXPECT_EQ(offDesktop.sourceId, "");
}

struct TextCase {
    const char* name;
    std::string text;
};

class ShareChoiceText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ShareChoiceText, ReadsBackWhatItWrote) {
    const std::string text = GetParam().text;
    // Each text must come back unchanged, including negative region coordinates.
    EXPECT_EQ(ShareChoice::fromText(text).toText(), text);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShareChoiceText,
                         ::testing::Values(TextCase{"primary", ""},
                                           TextCase{"monitor", "monitor:HDMI-1"},
                                           TextCase{"window", "window:chartpro\t上证指数 日K"},
                                           TextCase{"region", "region:-1920,0,-960,540"}),
                         [](const ::testing::TestParamInfo<TextCase>& info) {
                             return info.param.name;
                         });

TEST(ShareChoice, ListedSourcesAndEmptyRegionsBecomeTheirChoices) {
    // The primary monitor's choice is the empty text, the same as the default; a window's choice
    // stores application and title, not its window id, so it can be found again in a later run.
    EXPECT_EQ(ShareChoice::forSource(kDesktop[0]).toText(), "");
    EXPECT_EQ(ShareChoice::forSource(kDesktop[1]).toText(), "monitor:HDMI-1");
    EXPECT_EQ(ShareChoice::forSource(kDesktop[2]).toText(), "window:chartpro\t上证指数 日K");
    EXPECT_EQ(ShareChoice::forRegion(10, 10, 10, 50).toText(), "");
}

TEST(ShareChoice, ATitleWithLineBreaksStaysOneLine) {
    // Both the tab in the application name and the line breaks in the title become spaces, so the
    // tab stays the only separator; the trailing \r gives the trailing space.
    const std::string text =
        ShareChoice::forSource(window("window:0x1", "chart\tpro", "第一行\n第二行\r")).toText();
    EXPECT_EQ(text, "window:chart pro\t第一行 第二行 ");
    EXPECT_EQ(text.find('\n'), std::string::npos);
}

}  // namespace
