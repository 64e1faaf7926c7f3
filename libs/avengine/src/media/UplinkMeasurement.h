#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace avengine::media {

/// A running test of the upload to the media server, as the context sees it. Which
/// implementation a build has is decided by CMake: UplinkProbe where FFmpeg and libcurl are
/// built in, otherwise one that ends at once with kErrMediaEncoderFailed.
///
/// `finished` is called once, on the test's own thread, when the test ended by itself (see
/// UplinkProbe for the results). The destructor stops the test (signal, join); a test it stops
/// is not reported unless it had just ended by itself, and nothing is called after it returned.
class UplinkMeasurement {
public:
    struct Settings {
        std::string serviceUrl;
        /// The media server's link-test application (no trailing slash).
        std::string probeUrl;
        std::string identifier;
        /// A secret: used for the key request only.
        std::string userSig;
        uint32_t relationId = 0;
        int durationMs = 0;
    };
    using FinishedCallback = std::function<void(int error, int measuredKbps)>;

    virtual ~UplinkMeasurement() = default;
};

/// Starts this build's uplink test.
std::unique_ptr<UplinkMeasurement> startUplinkMeasurement(
    UplinkMeasurement::Settings settings, UplinkMeasurement::FinishedCallback finished);

}  // namespace avengine::media
