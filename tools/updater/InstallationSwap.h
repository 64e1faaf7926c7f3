#pragma once

#include <string>

namespace updater {

/// Replaces an installation folder as a whole, so that a failed or interrupted update leaves the
/// old installation working. The new installation is built in a staging folder beside the old
/// one (same file system), starting as a copy of it; commit() then exchanges the two folders in
/// one atomic rename where the file system allows it, or with two renames that are undone when
/// the second fails. Whatever is left of the staging folder or the old installation is removed
/// on destruction. Not thread-safe.
class InstallationSwap {
public:
    /// `installDir` is the absolute path of the installation folder.
    explicit InstallationSwap(std::string installDir);
    ~InstallationSwap();
    InstallationSwap(const InstallationSwap&) = delete;
    InstallationSwap& operator=(const InstallationSwap&) = delete;

    /// Creates the staging folder and copies the installation into it; false with `error` set
    /// when that fails.
    bool prepare(std::string& error);
    /// The staging folder, valid after prepare().
    const std::string& stagingDir() const { return m_staging; }
    /// Puts the staging folder in the installation's place; false with `error` set, and the old
    /// installation in place, when that fails.
    bool commit(std::string& error);

private:
    std::string makeSiblingFolder(const char* purpose, std::string& error) const;

    std::string m_installDir;
    std::string m_staging;
    std::string m_leftover;  // the old installation after a commit, removed on destruction
};

}  // namespace updater
