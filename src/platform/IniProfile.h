#pragma once

#include <cstddef>
#include <string>

namespace platform {

/// Reads `key` of `section` from the INI file at `path`, the way the Windows profile reader does:
/// `defaultValue` when the file, the section or the key is missing, and at most `bufferChars - 1`
/// characters of the value. Values are decoded with the system's ANSI code page (on Linux the
/// locale's encoding). Safe to call from any thread; the file is read afresh on every call.
std::wstring readProfileString(const std::wstring& section, const std::wstring& key,
                               const std::wstring& defaultValue, std::size_t bufferChars,
                               const std::wstring& path);

/// Sets `key` of `section` to `value` in the INI file at `path`, creating the file, the section or
/// the key as needed and keeping every other line as it was. Returns false when the file cannot be
/// written; the file is then unchanged.
bool writeProfileString(const std::wstring& section, const std::wstring& key,
                        const std::wstring& value, const std::wstring& path);

}  // namespace platform
