#pragma once

#include <string>
#include <vector>

namespace avengine::devices {

/// A video capture device as Media Foundation lists it.
struct MediaFoundationCamera {
    /// The device's symbolic link, by which it is opened again.
    std::wstring symbolicLink;
    /// UTF-8.
    std::string name;
};

/// The video capture devices present now (MFEnumDeviceSources with the video-capture source
/// type). The calling thread must have joined COM and started Media Foundation. Empty, with
/// `failure` saying why, when Media Foundation cannot list them; empty with no failure when
/// there is none.
std::vector<MediaFoundationCamera> listMediaFoundationCameras(std::string& failure);

/// "<call> answered 0x<result>".
std::string describeMediaFoundationFailure(const char* call, long result);

}  // namespace avengine::devices
