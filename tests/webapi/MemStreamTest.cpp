/*
 * Drives CMemOperation, a growable in-memory stream with stdio-like calls, through table-driven
 * cases. Each StreamCase starts from the byte-range constructor and replays its steps, checking
 * every return value. It then compares size, position, Eof value, a capacity range and the
 * contents, with zero bytes shown as '.'. A separate test walks the character, line and position
 * helpers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "webapi/CMemOperation.h"

using MemFileOperation::CMemOperation;

namespace {

// One step on a stream; each case is a sequence of steps and what the stream holds afterwards.
struct Step {
    enum Kind { Write, Seek, Read, SetGrowStep } kind;
    long offset = 0;    // Seek offset, Write position (via Seek 0), Read count, grow step
    int origin = 0;     // Seek origin
    std::string bytes;  // Write payload
    long result = 0;    // expected return value
};

struct StreamCase {
    const char* name;
    std::string initial;  // the byte-range constructor's content; empty uses the empty stream
    std::vector<Step> steps;
    std::size_t size;
    long position;
    int eof;
    std::size_t minCapacity;
    std::size_t maxCapacity;
    std::string content;  // expected bytes, "\0" written as '.'
};

Step write(std::string bytes) {
    // The expected result is the full byte count, so every Write step requires a complete write.
    return {Step::Write, 0, 0, bytes, static_cast<long>(bytes.size())};
}
Step seek(long offset, int origin, long result) {
    return {Step::Seek, offset, origin, "", result};
}
Step read(long count, long result) {
    return {Step::Read, count, 0, "", result};
}
Step growStep(long step) {
    return {Step::SetGrowStep, step, 0, "", 0};
}

std::string shown(const CMemOperation& stream) {
    // Exactly Size() bytes are copied so embedded zeros survive, then swapped for '.' to match the
    // table's strings.
    std::string text(reinterpret_cast<const char*>(stream.Data()), stream.Size());
    for (char& c : text) {
        if (c == '\0') {
            c = '.';
        }
    }
    return text;
}

class MemStreamTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(MemStreamTest, EndsInExpectedState) {
    const StreamCase& c = GetParam();
    CMemOperation stream(c.initial.data(), c.initial.size());
    for (const Step& step : c.steps) {
        switch (step.kind) {
            case Step::Write:
                // Element size 1, so the return is the number of bytes written.
                EXPECT_EQ(stream.Write(step.bytes.data(), 1, step.bytes.size()),
                          static_cast<std::size_t>(step.result));
                break;
            case Step::Seek:
                EXPECT_EQ(stream.Seek(step.offset, step.origin), step.result);
                break;
            case Step::Read: {
                std::string buffer(static_cast<std::size_t>(step.offset), '\0');
                EXPECT_EQ(static_cast<long>(stream.Read(buffer.data(), 1, buffer.size())),
                          step.result);
                break;
            }
            case Step::SetGrowStep:
                stream.SetGrowStep(static_cast<std::size_t>(step.offset));
                break;
        }
    }
    EXPECT_EQ(stream.Size(), c.size);
    EXPECT_EQ(stream.Tell(), c.position);
    EXPECT_EQ(stream.Eof(), c.eof);
    // Only OverwriteAcrossEnd allows a spread, 5 to 8; every other case pins capacity to one
    // value.
    EXPECT_GE(stream.Capacity(), c.minCapacity);
    EXPECT_LE(stream.Capacity(), c.maxCapacity);
    EXPECT_EQ(shown(stream), c.content);
}

// These size the automatic-growth cases: appending one byte to 100 bytes grows capacity by 100/8 =
// 12 to 112, while for 16 bytes the step 16/8 = 2 is raised to 4, giving 20.
const std::string k100(100, 'a');
const std::string k16(16, 'b');

// Appending 50 bytes to 2 needs 52, more than the automatic step allows, so capacity becomes
// exactly 52. A fixed step of 64 gives 2 + 64 = 66, and on an empty stream the first allocation is
// the step itself, 32. In every case Eof is -1 when the final position is at or past the size and
// 0 otherwise. Seeking past the end is allowed and leaves the size unchanged, so the read at 9
// returns 0.
INSTANTIATE_TEST_SUITE_P(
    Table, MemStreamTest,
    ::testing::Values(
        StreamCase{"WriteOnEmpty", "", {write("hello")}, 5, 5, -1, 5, 5, "hello"},
        StreamCase{"WritePastEndZeroFillsGap",
                   "",
                   {seek(10, 0, 0), write("abcde")},
                   15,
                   15,
                   -1,
                   15,
                   15,
                   "..........abcde"},
        StreamCase{"OverwriteInside",
                   "0123456789",
                   {seek(2, 0, 0), write("xy")},
                   10,
                   4,
                   0,
                   10,
                   10,
                   "01xy456789"},
        StreamCase{
            "OverwriteAcrossEnd", "0123", {seek(2, 0, 0), write("xyz")}, 5, 5, -1, 5, 8, "01xyz"},
        StreamCase{"EmptyWriteChangesNothing", "ab", {write("")}, 2, 0, 0, 2, 2, "ab"},
        StreamCase{"AutoStepIsAnEighth",
                   k100,
                   {seek(0, 2, 0), write("c")},
                   101,
                   101,
                   -1,
                   112,
                   112,
                   k100 + "c"},
        StreamCase{
            "AutoStepAtLeastFour", k16, {seek(0, 2, 0), write("c")}, 17, 17, -1, 20, 20, k16 + "c"},
        StreamCase{"GrowthCoversLargeWrite",
                   "ab",
                   {seek(0, 2, 0), write(std::string(50, 'z'))},
                   52,
                   52,
                   -1,
                   52,
                   52,
                   "ab" + std::string(50, 'z')},
        StreamCase{"FixedGrowStep",
                   "ab",
                   {growStep(64), seek(0, 2, 0), write("c")},
                   3,
                   3,
                   -1,
                   66,
                   66,
                   "abc"},
        StreamCase{
            "FirstAllocationUsesGrowStep", "", {growStep(32), write("c")}, 1, 1, -1, 32, 32, "c"},
        StreamCase{"ReadAllReachesEof",
                   "0123456789",
                   {read(4, 4), read(100, 6), read(5, 0)},
                   10,
                   10,
                   -1,
                   10,
                   10,
                   "0123456789"},
        StreamCase{"SeekFromEnd", "0123456789", {seek(-3, 2, 0)}, 10, 7, 0, 10, 10, "0123456789"},
        StreamCase{"SeekFromEndBeforeStartFails",
                   "0123456789",
                   {seek(4, 0, 0), seek(-20, 2, -1)},
                   10,
                   0,
                   0,
                   10,
                   10,
                   "0123456789"},
        StreamCase{
            "SeekFromEndToStart", "0123456789", {seek(-10, 2, 0)}, 10, 0, 0, 10, 10, "0123456789"},
        StreamCase{"SeekFromCurrent",
                   "0123456789",
                   {seek(5, 0, 0), seek(-2, 1, 0)},
                   10,
                   3,
                   0,
                   10,
                   10,
                   "0123456789"},
        StreamCase{"SeekFromCurrentBeforeStartFails",
                   "0123456789",
                   {seek(5, 0, 0), seek(-6, 1, -1)},
                   10,
                   5,
                   0,
                   10,
                   10,
                   "0123456789"},
        StreamCase{"SeekNegativeFromStartFails",
                   "0123456789",
                   {seek(3, 0, 0), seek(-1, 0, -1)},
                   10,
                   3,
                   0,
                   10,
                   10,
                   "0123456789"},
        StreamCase{"SeekUnknownOriginFails", "0123", {seek(1, 7, -1)}, 4, 0, 0, 4, 4, "0123"},
        StreamCase{
            "SeekPastEndAllowed", "0123", {seek(9, 0, 0), read(4, 0)}, 4, 9, -1, 4, 4, "0123"}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

TEST(MemStream, StdioLikeHelpers) {
    CMemOperation stream;
    EXPECT_FALSE(stream.IsFileBacked());
    // PutS returns 0 and PutC returns the character written, as in stdio.
    EXPECT_EQ(stream.PutS("line one\nline two"), 0);
    EXPECT_EQ(stream.PutC('!'), '!');
    // The writes left the position at 18 (17 bytes of text plus '!'); Open brings it back to 0.
    EXPECT_TRUE(stream.Open());
    EXPECT_EQ(stream.Tell(), 0);
    char buffer[32];
    // GetS stops after the newline and keeps it, as fgets does.
    ASSERT_NE(stream.GetS(buffer, sizeof buffer), nullptr);
    EXPECT_STREQ(buffer, "line one\n");
    // With size 5 at most 4 characters plus the terminator fit, giving "line"; the space is next.
    ASSERT_NE(stream.GetS(buffer, 5), nullptr);
    EXPECT_STREQ(buffer, "line");
    EXPECT_EQ(stream.GetC(), ' ');
    std::int64_t position = 0;
    EXPECT_EQ(stream.GetPos(&position), 0);
    // 14 = 9 bytes of the first line + 4 of "line" + the space.
    EXPECT_EQ(position, 14);
    position = 2;
    // Position 2 makes the next GetC return the third byte, the 'n' of "line one".
    EXPECT_EQ(stream.SetPos(&position), 0);
    EXPECT_EQ(stream.GetC(), 'n');
    stream.Rewind();
    EXPECT_EQ(stream.Tell(), 0);
    // Reading into a null buffer returns 0 items.
    EXPECT_EQ(stream.Read(nullptr, 1, 4), 0u);
    EXPECT_TRUE(stream.Close());
}

}  // namespace
