#pragma once

#include <cstdint>
#include <string>

namespace avengine {

/// Colour formats a frame can carry. Every backend of this library delivers kColorFormatBgr24.
enum ColorFormat : int {
    /// Packed 24-bit pixels, three bytes each in blue-green-red order, rows top to bottom,
    /// each row exactly 3 * width bytes long.
    kColorFormatBgr24 = 8,
};

/// What a frame shows.
enum VideoSrcType : int {
    kVideoSrcTypeNone = 0,
    kVideoSrcTypeCamera = 1,
    kVideoSrcTypeScreen = 2,
};

/// One video frame as the library hands it to a preview or pre-processing callback.
///
/// The record and its pixels belong to the library and are valid only for the duration of the
/// callback; a receiver that keeps the picture copies it.
struct VideoFrame {
    /// The room member the frame belongs to (the context's identifier for local capture).
    std::string identifier;
    int colorFormat = kColorFormatBgr24;
    int width = 0;
    int height = 0;
    /// Clockwise quarter turns (0 to 3) the receiver applies to show the picture upright.
    int rotate = 0;
    /// kVideoSrcTypeCamera or kVideoSrcTypeScreen.
    int srcType = kVideoSrcTypeNone;
    /// Number of bytes at data (3 * width * height for kColorFormatBgr24).
    uint32_t dataSize = 0;
    uint8_t* data = nullptr;
};

}  // namespace avengine
