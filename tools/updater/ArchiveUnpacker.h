#pragma once

#include <set>
#include <string>
#include <vector>

namespace updater {

/// Unpacks a zip archive into a folder, refusing anything that could write outside it: entries
/// with absolute paths or ".." components, symbolic links whose target leaves the folder, hard
/// links, and anything but regular files, folders and symbolic links. Set-user-id and similar
/// mode bits are dropped. A refused or damaged archive stops the unpacking; the folder may then
/// hold part of it and is to be discarded. Changes the working directory while it runs, so it
/// must not run beside other threads.
class ArchiveUnpacker {
public:
    /// Unpacks `archive` into the existing folder `target`; false with `error` set on refusal.
    bool unpack(const std::vector<char>& archive, const std::string& target, std::string& error);
    /// True when the last unpack() wrote the regular file `path` (relative to the folder).
    bool unpackedFile(const std::string& path) const { return m_files.count(path) != 0; }

    /// True when the archive path `path` is relative and stays inside the folder.
    static bool safeEntryPath(const std::string& path);
    /// True when a symbolic link at `linkPath` pointing to `target` stays inside the folder.
    static bool safeLinkTarget(const std::string& linkPath, const std::string& target);

private:
    std::set<std::string> m_files;
};

}  // namespace updater
