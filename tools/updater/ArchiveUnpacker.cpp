/*
 * Unpacks a zip held in memory onto disk with libarchive, one entry at a time, from inside the
 * target folder. Each header passes safeEntryPath, the hard-link and type tests and, for symbolic
 * links, safeLinkTarget before archive_write_header creates anything; regular files then stream
 * through copyData. WorkingDirectoryGuard restores the earlier working directory on every return,
 * and m_files records each regular file written for unpackedFile().
 */
#include "ArchiveUnpacker.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>

namespace updater {

namespace {

// Splits on both slash kinds and keeps empty parts, so "a//b/" gives {"a", "", "b", ""} and ""
// gives {""}; callers skip empty and "." parts themselves.
std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        // A backslash is a separator in archives made on Windows.
        if (c == '/' || c == '\\') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    return parts;
}

using ReadArchive = std::unique_ptr<archive, decltype(&archive_read_free)>;
using WriteArchive = std::unique_ptr<archive, decltype(&archive_write_free)>;

// Returns to the working directory it was made in, however the unpacking ends.
class WorkingDirectoryGuard {
public:
    // Holds a descriptor to the current folder rather than its path, so fchdir returns to that
    // folder even if it is renamed meanwhile.
    WorkingDirectoryGuard() : m_fd(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~WorkingDirectoryGuard() {
        if (m_fd >= 0) {
            if (fchdir(m_fd) != 0) {
                // Nothing left to do: the updater only uses absolute paths after unpacking.
            }
            close(m_fd);
        }
    }
    WorkingDirectoryGuard(const WorkingDirectoryGuard&) = delete;
    WorkingDirectoryGuard& operator=(const WorkingDirectoryGuard&) = delete;
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

// archive_error_string can return null when no error was recorded, hence the fallback text.
std::string errorText(archive* a) {
    const char* text = archive_error_string(a);
    return text != nullptr ? text : "unknown error";
}

// Passes each block on with its offset so the disk writer places it at that position in the file;
// ARCHIVE_EOF ends the entry, any other non-OK reader status fails, and a writer warning is
// tolerated.
bool copyData(archive* in, archive* out, std::string& error) {
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
        const int status = archive_read_data_block(in, &block, &size, &offset);
        if (status == ARCHIVE_EOF) {
            return true;
        }
        if (status != ARCHIVE_OK) {
            error = std::string("damaged archive: ") + errorText(in);
            return false;
        }
        if (archive_write_data_block(out, block, size, offset) < ARCHIVE_WARN) {
            error = std::string("cannot write: ") + errorText(out);
            return false;
        }
    }
}

}  // namespace

// Rejects empty and rooted paths, then any ".." or colon in any component; "a/../b" fails although
// it stays inside, while "./a" and "a//b" pass.
bool ArchiveUnpacker::safeEntryPath(const std::string& path) {
    if (path.empty() || path[0] == '/' || path[0] == '\\') {
        return false;
    }
    for (const std::string& part : components(path)) {
        // "C:" would name a drive on Windows.
        if (part == ".." || part.find(':') != std::string::npos) {
            return false;
        }
    }
    return true;
}

// Walks the target from the link's folder, counting depth: link "a/b/l" starts at 2, so "../../x"
// reaches 0 and passes, while "../../../x" reaches -1 and fails. A prefix that climbs above the
// folder fails even if later parts come back down.
bool ArchiveUnpacker::safeLinkTarget(const std::string& linkPath, const std::string& target) {
    if (target.empty() || target[0] == '/' || target[0] == '\\') {
        return false;
    }
    // Depth of the folder that holds the link, below the unpack folder.
    int depth = 0;
    std::vector<std::string> linkParts = components(linkPath);
    // Drops the link's own name so only the folders holding it count.
    linkParts.pop_back();
    for (const std::string& part : linkParts) {
        if (!part.empty() && part != ".") {
            ++depth;
        }
    }
    for (const std::string& part : components(target)) {
        if (part == "..") {
            if (--depth < 0) {
                return false;
            }
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
    }
    return true;
}

bool ArchiveUnpacker::unpack(const std::vector<char>& bytes, const std::string& target,
                             std::string& error) {
    // Cleared first so unpackedFile() reflects only this call, even when it fails.
    m_files.clear();
    ReadArchive in(archive_read_new(), archive_read_free);
    // Only the zip format is enabled, so any other format fails to open.
    archive_read_support_format_zip(in.get());
    if (archive_read_open_memory(in.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
        error = std::string("not a zip archive: ") + errorText(in.get());
        return false;
    }
    WriteArchive out(archive_write_disk_new(), archive_write_free);
    // libarchive's own guards as a second line behind the checks below; SECURE_SYMLINKS also
    // stops a file from being written through a link that an earlier entry made.
    archive_write_disk_set_options(
        out.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                       ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS);

    // Entry paths are relative, so they are unpacked from inside the target folder.
    WorkingDirectoryGuard guard;
    // Also fails when the current folder could not be opened, since it could not be restored
    // afterwards.
    if (!guard.valid() || chdir(target.c_str()) != 0) {
        error = "cannot enter the unpack folder " + target;
        return false;
    }
    archive_entry* entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(in.get(), &entry);
        if (status == ARCHIVE_EOF) {
            break;
        }
        // A warning (a name in an unexpected character set, say) does not spoil the entry.
        if (status < ARCHIVE_WARN) {
            error = std::string("damaged archive: ") + errorText(in.get());
            return false;
        }
        const char* rawPath = archive_entry_pathname(entry);
        // A missing name becomes empty, which safeEntryPath rejects.
        const std::string path = rawPath != nullptr ? rawPath : "";
        if (!safeEntryPath(path)) {
            error = "unsafe entry path: " + path;
            return false;
        }
        if (archive_entry_hardlink(entry) != nullptr) {
            error = "hard links are not allowed: " + path;
            return false;
        }
        const mode_t type = archive_entry_filetype(entry);
        if (type == AE_IFLNK) {
            const char* rawTarget = archive_entry_symlink(entry);
            if (rawTarget == nullptr || !safeLinkTarget(path, rawTarget)) {
                error = "symbolic link pointing outside: " + path;
                return false;
            }
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            error = "unsupported entry type: " + path;
            return false;
        }
        // Masks to the rwx bits, dropping set-user-id, set-group-id and sticky.
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
        if (archive_write_header(out.get(), entry) < ARCHIVE_WARN) {
            error = std::string("cannot unpack ") + path + ": " + errorText(out.get());
            return false;
        }
        // Folders and links carry no data; only regular files are copied and recorded, with a
        // leading "./" removed so "./client" is found as "client".
        if (type == AE_IFREG) {
            if (!copyData(in.get(), out.get(), error)) {
                return false;
            }
            m_files.insert(path.compare(0, 2, "./") == 0 ? path.substr(2) : path);
        }
        if (archive_write_finish_entry(out.get()) < ARCHIVE_WARN) {
            error = std::string("cannot finish ") + path + ": " + errorText(out.get());
            return false;
        }
    }
    if (archive_write_close(out.get()) < ARCHIVE_WARN) {
        error = std::string("cannot finish unpacking: ") + errorText(out.get());
        return false;
    }
    return true;
}

}  // namespace updater
