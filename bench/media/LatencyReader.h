#pragma once

#include <string>
#include <vector>

namespace mediabench {

/// What a reader saw of a time-coded stream.
struct LatencySamples {
    std::vector<int> milliseconds;  ///< now - stamp, one per picture whose time code was read
    int picturesDecoded = 0;
    std::string error;  ///< why nothing could be read; empty otherwise
};

/// Plays `url` (RTMP or an HLS playlist) with libavformat, decodes its H.264 pictures with
/// libavcodec, converts them to BGR24 with libswscale, reads the time code the test-pattern
/// camera stamped into each and compares it with the clock, for `seconds` from the first
/// decoded picture (the opening is allowed `seconds` more). Blocking; FFmpeg's interrupt
/// callback ends a stalled read at the deadline. Owns every FFmpeg object it makes.
LatencySamples readLatencies(const std::string& url, int seconds);

/// The value at `fraction` (0.5: median) of the sorted samples; 0 when there are none.
int percentile(std::vector<int> samples, double fraction);

}  // namespace mediabench
