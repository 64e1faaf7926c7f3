/*
 * Tests turning BGR video frames into upright RGB pictures for each quarter-turn rotation. It goes
 * through PaintedItem::acceptFrame and calls convertBgrFrame directly, on both the plain and SSSE3
 * paths. Results are compared line by line against a reference that expectedImage builds pixel by
 * pixel. Other cases cover frames the item must reject, which leave its previous picture in place,
 * and the empty picture before any frame.
 */
#include <gtest/gtest.h>

#include <avengine/VideoFrame.h>
#include <QImage>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "video/FrameConverter.h"
#include "video/PaintedItem.h"

namespace {

// A picture whose every byte depends on its position, so any misplaced byte shows.
std::vector<std::uint8_t> patterned(int width, int height) {
    // Three bytes per pixel, with no padding between rows.
    std::vector<std::uint8_t> bytes(3 * static_cast<std::size_t>(width) * height);
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        // Taken modulo 256, index 0 gives 0, index 1 gives 7 and index 251 gives 222; the
        // index/251 term makes bytes 256 apart differ (index 256 gives 1, not 0).
        bytes[index] = static_cast<std::uint8_t>(index * 7 + index / 251);
    }
    return bytes;
}

// The upright RGB picture, pixel by pixel from the definition of the quarter turns.
QImage expectedImage(const std::vector<std::uint8_t>& bgr, int width, int height, int rotation) {
    // Quarter turns swap the sides: a 640 × 480 frame becomes 480 wide and 640 tall.
    const bool sideways = rotation == 1 || rotation == 3;
    QImage image(sideways ? height : width, sideways ? width : height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* pixel = &bgr[3 * (static_cast<std::size_t>(y) * width + x)];
            int row = y;
            int column = x;
            switch (rotation) {
                case 1:  // output row x holds source column x from the bottom up
                    row = x;
                    // In a 640 × 480 frame, the bottom-left source pixel (x 0, y 479) lands at row
                    // 0, column 0.
                    column = height - 1 - y;
                    break;
                case 2:
                    // Source (0, 0) lands in the last row and the last column.
                    row = height - 1 - y;
                    column = width - 1 - x;
                    break;
                case 3:  // output row r holds source column width-1-r from the top down
                    // In a 640 × 480 frame, source (0, 0) lands at row 639, column 0.
                    row = width - 1 - x;
                    column = y;
                    break;
            }
            // scanLine is used because QImage pads each line to four bytes: 37 RGB pixels take 111
            // bytes, stored in 112.
            std::uint8_t* target = image.scanLine(row) + 3 * column;
            // Blue and red trade places; green keeps the middle.
            target[0] = pixel[2];
            target[1] = pixel[1];
            target[2] = pixel[0];
        }
    }
    return image;
}

// The frame points into bytes without copying, so bytes must outlive every use of the frame.
avengine::VideoFrame frameOf(std::vector<std::uint8_t>& bytes, int width, int height, int rotation,
                             int srcType) {
    avengine::VideoFrame frame;
    frame.identifier = "alice";
    frame.width = width;
    frame.height = height;
    frame.rotate = rotation;
    frame.srcType = srcType;
    frame.dataSize = static_cast<std::uint32_t>(bytes.size());
    frame.data = bytes.data();
    return frame;
}

struct Conversion {
    const char* name;
    int width;
    int height;
    int rotation;
};

// Each parameter row is one size and rotation, and its name becomes the test name suffix.
class FrameConversion : public ::testing::TestWithParam<Conversion> {};

TEST_P(FrameConversion, StoresTheUprightRgbPicture) {
    const Conversion& row = GetParam();
    std::vector<std::uint8_t> bytes = patterned(row.width, row.height);
    PaintedItem item;
    // The item's source type matches the frame's; RejectedFrame shows that a mismatch is refused.
    item.setVideoSrcType(1);
    item.acceptFrame(frameOf(bytes, row.width, row.height, row.rotation, 1));
    const QImage expected = expectedImage(bytes, row.width, row.height, row.rotation);
    const QImage stored = item.currentImage();
    // The sizes are checked first, so every scan line read below exists in both images.
    ASSERT_EQ(stored.size(), expected.size());
    for (int line = 0; line < stored.height(); ++line) {
        // Only 3 × width bytes per line are compared, leaving out the padding at each line's end.
        ASSERT_EQ(0, std::memcmp(stored.constScanLine(line), expected.constScanLine(line),
                                 3 * static_cast<std::size_t>(stored.width())))
            << "line " << line;
    }
}

// The odd 37 × 23 sizes give lines whose 111 bytes are not a multiple of four.
INSTANTIATE_TEST_SUITE_P(Item, FrameConversion,
                         ::testing::Values(Conversion{"upright640x480", 640, 480, 0},
                                           Conversion{"quarterTurn640x480", 640, 480, 1},
                                           Conversion{"halfTurn640x480", 640, 480, 2},
                                           Conversion{"threeQuarters640x480", 640, 480, 3},
                                           Conversion{"quarterTurnOddSize", 37, 23, 1},
                                           Conversion{"threeQuartersOddSize", 37, 23, 3},
                                           Conversion{"halfTurnOddSize", 37, 23, 2},
                                           Conversion{"uprightOddSize", 37, 23, 0}),
                         [](const ::testing::TestParamInfo<Conversion>& info) {
                             return info.param.name;
                         });

struct CodePath {
    const char* name;
    ConversionCode code;
};

// Every size is crossed with both code paths.
class ConverterCode : public ::testing::TestWithParam<std::tuple<Conversion, CodePath>> {};

// Every code path against the same table, also on sizes that leave columns and rows beside
// the vector code's 4 x 4 blocks and its tiles.
TEST_P(ConverterCode, GivesTheUprightPictureInItsLayout) {
    const auto& [row, path] = GetParam();
    // The plain path runs on every processor; the SSSE3 path is skipped where the processor lacks
    // it.
    if (path.code == ConversionCode::Ssse3 && !ssse3Available()) {
        GTEST_SKIP() << "this processor has no SSSE3";
    }
    std::vector<std::uint8_t> bytes = patterned(row.width, row.height);
    // The seven 0xAB bytes check that the converter resizes and overwrites whatever buffer it is
    // given.
    std::vector<std::uint8_t> target(7, 0xAB);  // a stale buffer of the wrong size
    const FrameLayout layout =
        convertBgrFrame(bytes.data(), row.width, row.height, row.rotation, target, path.code);
    const QImage expected = expectedImage(bytes, row.width, row.height, row.rotation);
    const QImage::Format format =
        layout == FrameLayout::Xrgb32 ? QImage::Format_RGB32 : QImage::Format_RGB888;
    // For a quarter-turned 37 × 23 frame, that is 23 × 37 = 851 pixels at the layout's bytes per
    // pixel.
    ASSERT_EQ(target.size(), static_cast<std::size_t>(bytesPerPixel(layout)) *
                                 static_cast<std::size_t>(expected.width() * expected.height()));
    // This QImage wraps target's bytes with an unpadded line length, and convertToFormat makes a
    // padded RGB888 copy comparable to expected.
    const QImage got = QImage(target.data(), expected.width(), expected.height(),
                              bytesPerPixel(layout) * expected.width(), format)
                           .convertToFormat(QImage::Format_RGB888);
    for (int line = 0; line < got.height(); ++line) {
        ASSERT_EQ(0, std::memcmp(got.constScanLine(line), expected.constScanLine(line),
                                 3 * static_cast<std::size_t>(got.width())))
            << "line " << line;
    }
    if (layout == FrameLayout::Xrgb32) {
        // Indexes 3, 7, 11 and so on are the fourth byte of each four-byte pixel.
        for (std::size_t index = 3; index < target.size(); index += 4) {
            ASSERT_EQ(target[index], 0xFF) << "pixel " << index / 4 << " is not opaque";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ConverterCode,
    ::testing::Combine(
        ::testing::Values(
            Conversion{"upright37x23", 37, 23, 0}, Conversion{"upright1920x1080", 1920, 1080, 0},
            Conversion{"upright3x1", 3, 1, 0}, Conversion{"halfTurn37x23", 37, 23, 2},
            Conversion{"quarterTurn640x480", 640, 480, 1},
            Conversion{"threeQuarters640x480", 640, 480, 3},
            Conversion{"quarterTurn37x23", 37, 23, 1}, Conversion{"threeQuarters37x23", 37, 23, 3},
            Conversion{"quarterTurn4x4", 4, 4, 1}, Conversion{"threeQuarters5x3", 5, 3, 3},
            Conversion{"quarterTurn3x9", 3, 9, 1}, Conversion{"quarterTurn1x1", 1, 1, 1},
            Conversion{"quarterTurn1920x1080", 1920, 1080, 1},
            // Beyond one 256 x 32 tile of the quarter turn, with part tiles at both edges.
            Conversion{"quarterTurn301x270", 301, 270, 1},
            Conversion{"threeQuarters301x270", 301, 270, 3},
            Conversion{"quarterTurn1280x722", 1280, 722, 1}),
        ::testing::Values(CodePath{"plain", ConversionCode::Plain},
                          CodePath{"ssse3", ConversionCode::Ssse3})),
    [](const auto& info) {
        // Names come out as, for example, upright37x23_ssse3.
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// Source type 2 is set on both the item and the frame, so the frame is accepted.
TEST(FrameConversionCases, ThreeByOneSwapsEveryPixel) {
    std::vector<std::uint8_t> bytes{1, 2, 3, 4, 5, 6, 7, 8, 9};
    PaintedItem item;
    item.setVideoSrcType(2);
    item.acceptFrame(frameOf(bytes, 3, 1, 0, 2));
    const QImage stored = item.currentImage();
    ASSERT_EQ(stored.size(), QSize(3, 1));
    const std::vector<std::uint8_t> line(stored.constScanLine(0), stored.constScanLine(0) + 9);
    // Each pixel's three bytes come out reversed: 1, 2, 3 becomes 3, 2, 1.
    EXPECT_EQ(line, (std::vector<std::uint8_t>{3, 2, 1, 6, 5, 4, 9, 8, 7}));
}

TEST(FrameConversionCases, QuarterTurnFirstRowIsTheFirstColumnFromTheBottom) {
    std::vector<std::uint8_t> bytes = patterned(640, 480);
    PaintedItem item;
    item.setVideoSrcType(1);
    item.acceptFrame(frameOf(bytes, 640, 480, 1, 1));
    const QImage stored = item.currentImage();
    ASSERT_EQ(stored.size(), QSize(480, 640));
    for (int index = 0; index < 480; ++index) {
        // Output pixel index comes from column 0 of source row 479 - index, so index 0 reads the
        // bottom-left pixel.
        const std::uint8_t* source = &bytes[3 * static_cast<std::size_t>(479 - index) * 640];
        const std::uint8_t* target = stored.constScanLine(0) + 3 * index;
        ASSERT_EQ(target[0], source[2]) << index;
        ASSERT_EQ(target[1], source[1]) << index;
        ASSERT_EQ(target[2], source[0]) << index;
    }
}

struct Rejected {
    const char* name;
    int srcType;
    std::uint32_t dataSize;
};

class RejectedFrame : public ::testing::TestWithParam<Rejected> {};

TEST_P(RejectedFrame, LeavesThePreviousPicture) {
    std::vector<std::uint8_t> first{1, 2, 3, 4, 5, 6};
    PaintedItem item;
    item.setVideoSrcType(1);
    // A 2 × 1 frame of six bytes is accepted and gives the picture that later frames must not
    // replace.
    item.acceptFrame(frameOf(first, 2, 1, 0, 1));
    const QImage before = item.currentImage();
    ASSERT_FALSE(before.isNull());

    // A full 4 × 4 frame holds 48 bytes; dataSize is then overridden per case.
    std::vector<std::uint8_t> second = patterned(4, 4);
    avengine::VideoFrame frame = frameOf(second, 4, 4, 0, GetParam().srcType);
    frame.dataSize = GetParam().dataSize;
    item.acceptFrame(frame);
    // QImage equality compares pixel content, so any change to the stored picture fails the test.
    EXPECT_EQ(item.currentImage(), before);
}

// The cases are a size of zero, source type 2 against the item's 1 with all 48 bytes, and 47
// bytes, one short of 48.
INSTANTIATE_TEST_SUITE_P(Item, RejectedFrame,
                         ::testing::Values(Rejected{"sizeZero", 1, 0},
                                           Rejected{"wrongSourceType", 2, 48},
                                           Rejected{"shortData", 1, 47}),
                         [](const ::testing::TestParamInfo<Rejected>& info) {
                             return info.param.name;
                         });

TEST(FrameConversionCases, NothingBeforeTheFirstFrame) {
    PaintedItem item;
    // Before any frame the item holds a null image, not an empty or black one.
    EXPECT_TRUE(item.currentImage().isNull());
}

}  // namespace
