/*
 * Loads an update release from a folder and publishes it into the platform data. readUpdateRelease
 * requires exactly one .zip with a plain name, its ".sha256" file beside it and a non-empty
 * VERSION file, and takes NOTES when it can be read. offerUpdate then stores the archive bytes
 * under that name and replaces the version record with one that points to the download address.
 */
#include "UpdateOffer.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

namespace platform {
namespace {

bool readFile(const fs::path& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Only badbit counts as a failed read.
    return !in.bad();
}

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return std::string();
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool isLowerHex(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

bool isPlainArchiveName(const std::string& name) {
    // The allowed characters hold no path separator and a leading dot is refused, so the name is
    // always a single file name.
    if (name.empty() || name.size() > 128 || name[0] == '.') {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '-' || c == '_';
    });
}

bool readUpdateRelease(const std::string& folder, UpdateRelease& release, std::string& error) {
    std::vector<fs::path> archives;
    std::error_code failure;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, failure)) {
        if (entry.path().extension() == ".zip" && entry.is_regular_file(failure)) {
            archives.push_back(entry.path());
        }
    }
    if (failure) {
        error = "cannot read the update folder " + folder + ": " + failure.message();
        return false;
    }
    // Zero archives and several archives are both refused, so the choice never depends on
    // directory order.
    if (archives.size() != 1) {
        error = "the update folder " + folder + " must hold exactly one .zip archive";
        return false;
    }
    const fs::path archive = archives.front();
    release.archiveName = archive.filename().string();
    if (!isPlainArchiveName(release.archiveName)) {
        error = "the archive's name must be letters, digits, '.', '-' and '_'";
        return false;
    }
    if (!readFile(archive, release.archiveBytes)) {
        error = "cannot read " + archive.string();
        return false;
    }

    std::string text;
    if (!readFile(archive.string() + ".sha256", text)) {
        error = "the archive has no checksum file " + release.archiveName + ".sha256";
        return false;
    }
    // "<64 hex digits>  <name>", or the digest alone.
    release.archiveSha256 = trimmed(text).substr(0, trimmed(text).find_first_of(" \t"));
    // Uppercase hex digits are refused.
    if (release.archiveSha256.size() != 64 || !isLowerHex(release.archiveSha256)) {
        error = release.archiveName + ".sha256 holds no SHA-256";
        return false;
    }

    if (!readFile(fs::path(folder) / "VERSION", text) || trimmed(text).empty()) {
        error = "the update folder has no VERSION";
        return false;
    }
    release.version = trimmed(text);
    // NOTES is optional; when it cannot be read, notes keep whatever value the caller's release
    // held.
    if (readFile(fs::path(folder) / "NOTES", text)) {
        release.notes = trimmed(text);
    }
    return true;
}

void offerUpdate(const UpdateRelease& release, const std::string& baseUrl, PlatformData& data) {
    // An earlier archive with the same name is replaced.
    data.archives[release.archiveName] = release.archiveBytes;
    Json::Value record(Json::objectValue);
    record["versionCode"] = release.version;
    // Without notes, the update text is a fixed prefix followed by the version.
    record["updateContent"] = release.notes.empty() ? "Vantrel " + release.version : release.notes;
    // baseUrl ends in '/', so the link is the base followed by "download/" and the archive name.
    record["uploadURL"] = baseUrl + "download/" + release.archiveName;
    record["archiveSha256"] = release.archiveSha256;
    record["forcedUpdate"] = false;
    record["updateDate"] = "";
    data.version = record;
}

}  // namespace platform
