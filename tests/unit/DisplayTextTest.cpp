#include <gtest/gtest.h>

#include "controller/DisplayText.h"

namespace {

struct WidthCase {
    const char* name;
    const char* value;
    int maxLen;
    const char* expected;
};

class DisplayTextTest : public ::testing::TestWithParam<WidthCase> {};

TEST_P(DisplayTextTest, CutsToTheDisplayWidth) {
    const WidthCase& row = GetParam();
    EXPECT_EQ(cutToDisplayWidth(QString::fromUtf8(row.value), row.maxLen),
              QString::fromUtf8(row.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Values, DisplayTextTest,
    ::testing::Values(WidthCase{"fits", "abc", 3, "abc"}, WidthCase{"oneTooLong", "abcd", 3, "abc"},
                      WidthCase{"ideographsCountTwo", "股票课", 4, "股票"},
                      WidthCase{"oddWidthStopsBeforeAnIdeograph", "a股票", 4, "a股"},
                      WidthCase{"zeroCutsEverything", "abc", 0, ""},
                      WidthCase{"emptyStaysEmpty", "", 0, ""},
                      WidthCase{"negativeGivesNothing", "abc", -1, ""},
                      WidthCase{"punctuationCountsOne", "，。", 2, "，。"},
                      WidthCase{"emojiIsTwoCodeUnits", "a😀b", 3, "a😀"}),
    [](const ::testing::TestParamInfo<WidthCase>& info) { return std::string(info.param.name); });

}  // namespace
