/*
 * Table tests for two text cutters. cutToDisplayWidth measures width with ideographs and emoji
 * counting two and ASCII and the listed punctuation counting one. cutWithEllipsis counts whole
 * characters and marks a cut with an ellipsis.
 */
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

struct EllipsisCase {
    const char* name;
    const char* value;
    int maxChars;
    const char* expected;
};

class EllipsisTest : public ::testing::TestWithParam<EllipsisCase> {};

TEST_P(EllipsisTest, CutsToWholeCharactersEndingInAnEllipsis) {
    const EllipsisCase& row = GetParam();
    EXPECT_EQ(cutWithEllipsis(QString::fromUtf8(row.value), row.maxChars),
              QString::fromUtf8(row.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Values, EllipsisTest,
    ::testing::Values(EllipsisCase{"fits", "abc", 3, "abc"},
                      EllipsisCase{"oneTooLong", "abcd", 3, "ab…"},
                      EllipsisCase{"ideographsCountOne", "股票技术分析", 4, "股票技…"},
                      EllipsisCase{"emojiIsOneCharacterNeverSplit", "😀😀😀😀", 3, "😀😀…"},
                      EllipsisCase{"emojiAtTheCutGoesWhole", "ab😀cd", 3, "ab…"},
                      EllipsisCase{"oneLeavesTheEllipsis", "abc", 1, "…"},
                      EllipsisCase{"emptyStaysEmpty", "", 5, ""}),
    [](const ::testing::TestParamInfo<EllipsisCase>& info) {
        return std::string(info.param.name);
    });

}  // namespace
