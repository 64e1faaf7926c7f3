/*
 * Builds a staging copy of the installation beside it and swaps it in by rename. prepare() fills
 * m_staging, which stagingDir() exposes and commit() moves into place; on success the replaced
 * installation's path goes to m_leftover. The destructor deletes whatever m_staging or m_leftover
 * still names, so the old installation is removed when the object dies.
 */
#include "InstallationSwap.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace updater {

InstallationSwap::InstallationSwap(std::string installDir) : m_installDir(std::move(installDir)) {}

// Errors go into an unread code because a destructor has no way to report them.
InstallationSwap::~InstallationSwap() {
    std::error_code ignored;
    for (const std::string& folder : {m_staging, m_leftover}) {
        if (!folder.empty()) {
            fs::remove_all(folder, ignored);
        }
    }
}

// Turns "/opt/app" into a hidden "/opt/.app.update-XXXXXX" under the same parent, so later renames
// stay on one file system; mkdtemp rewrites the six X's in place, which is why a writable buffer
// is passed.
std::string InstallationSwap::makeSiblingFolder(const char* purpose, std::string& error) const {
    const fs::path install(m_installDir);
    std::string pattern =
        (install.parent_path() / ("." + install.filename().string() + "." + purpose + "-XXXXXX"))
            .string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        error = "cannot create a folder beside the installation: " + std::string(strerror(errno));
        return std::string();
    }
    return std::string(name.data());
}

bool InstallationSwap::prepare(std::string& error) {
    std::error_code failure;
    // symlink_status keeps a symbolic link to a folder from passing as the installation folder.
    if (!fs::is_directory(fs::symlink_status(m_installDir, failure))) {
        error = "the installation folder does not exist: " + m_installDir;
        return false;
    }
    m_staging = makeSiblingFolder("update", error);
    if (m_staging.empty()) {
        return false;
    }
    fs::copy(m_installDir, m_staging, fs::copy_options::recursive | fs::copy_options::copy_symlinks,
             failure);
    if (failure) {
        error = "cannot copy the installation: " + failure.message();
        return false;
    }
    return true;
}

bool InstallationSwap::commit(std::string& error) {
    if (renameat2(AT_FDCWD, m_staging.c_str(), AT_FDCWD, m_installDir.c_str(), RENAME_EXCHANGE) ==
        0) {
        // After the exchange the staging path names the old installation, so it becomes the
        // leftover.
        m_leftover = m_staging;
        m_staging.clear();
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        error = "cannot exchange the installation: " + std::string(strerror(errno));
        return false;
    }
    // No atomic exchange on this file system: move the old installation aside (onto an empty
    // folder, which rename replaces), then the new one in, and back when that fails.
    const std::string aside = makeSiblingFolder("old", error);
    if (aside.empty()) {
        return false;
    }
    if (rename(m_installDir.c_str(), aside.c_str()) != 0) {
        error = "cannot move the installation aside: " + std::string(strerror(errno));
        rmdir(aside.c_str());
        return false;
    }
    if (rename(m_staging.c_str(), m_installDir.c_str()) != 0) {
        error = "cannot move the new installation in: " + std::string(strerror(errno));
        // Moves the old installation back; the staging folder stays in m_staging for the
        // destructor to remove.
        rename(aside.c_str(), m_installDir.c_str());
        return false;
    }
    m_staging.clear();
    m_leftover = aside;
    return true;
}

}  // namespace updater
