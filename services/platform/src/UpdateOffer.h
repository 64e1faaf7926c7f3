#pragma once

#include <string>

#include "PlatformModel.h"

namespace platform {

/// A client release as `scripts/package` leaves it in a folder: exactly one update archive
/// "NAME.zip", its checksum "NAME.zip.sha256" (as sha256sum writes it) and the release's
/// version in "VERSION"; "NOTES" (optional) is the text the update dialog shows.
struct UpdateRelease {
    std::string version;
    std::string archiveName;
    std::string archiveBytes;
    std::string archiveSha256;
    std::string notes;
};

/// Reads the release in `folder`. The checksum is taken from the folder, not computed, as the
/// platform publishes what the release process recorded; an archive damaged after packaging is
/// then refused by the client. False with `error` set when something is missing or malformed.
bool readUpdateRelease(const std::string& folder, UpdateRelease& release, std::string& error);

/// Offers `release` to clients: the archive is served under "download/NAME" of `baseUrl`, and
/// the version record names its version, address and checksum.
void offerUpdate(const UpdateRelease& release, const std::string& baseUrl, PlatformData& data);

/// Archive names stay plain file names, so they cannot reach outside the download folder.
bool isPlainArchiveName(const std::string& name);

}  // namespace platform
