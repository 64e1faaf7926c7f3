/*
 * Reads and writes one key of an .ini file through the Win32 private-profile calls, using wide
 * strings throughout.
 */
#include "platform/IniProfile.h"

#include <windows.h>

#include <vector>

namespace platform {

std::wstring readProfileString(const std::wstring& section, const std::wstring& key,
                               const std::wstring& defaultValue, std::size_t bufferChars,
                               const std::wstring& path) {
    // A zero-size buffer returns empty, because the API needs room for at least the terminator.
    if (bufferChars == 0) {
        return {};
    }
    std::vector<wchar_t> buffer(bufferChars, L'\0');
    const DWORD length =
        GetPrivateProfileStringW(section.c_str(), key.c_str(), defaultValue.c_str(), buffer.data(),
                                 static_cast<DWORD>(bufferChars), path.c_str());
    // length excludes the terminator, and longer values come back cut short: with bufferChars 4 at
    // most 3 characters return.
    return std::wstring(buffer.data(), length);
}

bool writeProfileString(const std::wstring& section, const std::wstring& key,
                        const std::wstring& value, const std::wstring& path) {
    return WritePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(), path.c_str()) !=
           FALSE;
}

}  // namespace platform
