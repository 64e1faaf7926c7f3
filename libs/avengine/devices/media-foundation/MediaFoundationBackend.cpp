/*
 * Offers the cameras Media Foundation finds as "mf:" devices. enumerate joins COM and starts Media
 * Foundation on the calling thread for the listing only. open strips the prefix, turns the rest
 * back into the wide symbolic link, and leaves the device and its thread to CameraReader. Failures
 * are written to stderr, and the caller gets an empty list or an AVError code.
 */
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Backend.h"
#include "CameraList.h"
#include "CameraReader.h"
#include "ComApartment.h"
#include "MediaFoundationStartup.h"
#include "WideText.h"
#include "avengine/AVError.h"

namespace avengine::devices {
namespace {

constexpr char kPrefix[] = "mf:";

/// Cameras through Media Foundation. Listing joins COM and starts Media Foundation for its own
/// duration; each open camera reads on a thread of its own.
class MediaFoundationBackend final : public Backend {
public:
    const char* name() const override { return "media-foundation"; }
    bool providesAudio() const override { return false; }

    std::vector<DeviceEntry> enumerate() override {
        ComApartment apartment;
        MediaFoundationStartup startup;
        // When Media Foundation cannot start, there is nothing to list, and the reason is only
        // logged.
        if (FAILED(startup.result())) {
            std::fprintf(stderr, "avengine: media-foundation: no cameras: %s\n",
                         describeMediaFoundationFailure("MFStartup", startup.result()).c_str());
            return {};
        }
        std::string failure;
        std::vector<DeviceEntry> entries;
        for (const MediaFoundationCamera& camera : listMediaFoundationCameras(failure)) {
            // The id carries the symbolic link in UTF-8 behind the prefix, so open can turn it
            // back into the wide form.
            entries.push_back(DeviceEntry{kPrefix + utf8FromWide(camera.symbolicLink.c_str()),
                                          camera.name, DeviceKind::Camera});
        }
        // A listing failure still returns whatever entries were collected, which is none in that
        // case.
        if (!failure.empty()) {
            std::fprintf(stderr, "avengine: media-foundation: no cameras: %s\n", failure.c_str());
        }
        return entries;
    }

    int open(const DeviceEntry& device, const CaptureSettings& settings, FrameSink sink,
             std::unique_ptr<Stream>& stream) override {
        // rfind with position 0 tests only for the prefix at the start.
        if (device.kind != DeviceKind::Camera || device.id.rfind(kPrefix, 0) != 0) {
            return kErrDeviceNotFound;
        }
        int error = kOk;
        std::string failure;
        // sizeof kPrefix counts the terminator, so 4 − 1 = 3 characters are cut: an id of "mf:X"
        // passes X. On failure the stream is set to null.
        stream = CameraReader::open(wideFromUtf8(device.id.substr(sizeof kPrefix - 1)), settings,
                                    std::move(sink), error, failure);
        if (error != kOk) {
            std::fprintf(stderr, "avengine: media-foundation: %s could not be opened: %s\n",
                         device.name.c_str(), failure.c_str());
        }
        return error;
    }
};

}  // namespace

std::unique_ptr<Backend> createMediaFoundationBackend(const BackendOptions&) {
    return std::make_unique<MediaFoundationBackend>();
}

}  // namespace avengine::devices
