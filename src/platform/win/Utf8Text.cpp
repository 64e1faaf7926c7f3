/*
 * Converts UTF-8 to UTF-16 in two passes of MultiByteToWideChar: the first measures the wide
 * length, the second writes into a string of exactly that size.
 */
#include "Utf8Text.h"

#include <windows.h>

namespace platform {

std::wstring wideFromUtf8(const std::string& text) {
    if (text.empty()) {
        return std::wstring();
    }
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

}  // namespace platform
