#pragma once

#include <string>
#include <vector>

namespace updater {

/// The downloaded archive, read into memory once so that the bytes that were checked are the
/// bytes that are unpacked, whatever happens to the file meanwhile.
class ArchiveFile {
public:
    /// Reads the file at `path`; false with `error` set when it cannot be read or is empty.
    bool load(const std::string& path, std::string& error);
    /// True when the bytes hash to `expectedHex` (64 hexadecimal digits, either case).
    bool matchesSha256(const std::string& expectedHex) const;
    const std::vector<char>& bytes() const { return m_bytes; }

private:
    std::vector<char> m_bytes;
};

}  // namespace updater
