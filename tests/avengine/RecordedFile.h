#pragma once

#include <string>

namespace avtest {

/// What a player finds in a recorded MP4 file: read to its end with libavformat, every packet
/// decoded with libavcodec.
struct RecordedFile {
    bool opened = false;
    std::string videoCodec;
    std::string audioCodec;
    int width = 0;
    int height = 0;
    int videoFrames = 0;
    int audioFrames = 0;
    /// Packets the decoders refused.
    int decodeErrors = 0;
    /// Where the pictures begin and end (the end of the last one's showing), in seconds.
    double videoStart = 0;
    double videoEnd = 0;
    /// The file ends with the index of its fragments, which is written when a recording
    /// finishes its file (and missing when the writer was killed).
    bool indexed = false;

    double videoSeconds() const { return videoEnd - videoStart; }
};

/// Reads the file; `opened` false when libavformat cannot open it.
RecordedFile readRecordedFile(const std::string& path);

}  // namespace avtest
