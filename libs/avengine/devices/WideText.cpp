/*
 * Converts between UTF-16 and UTF-8 with the Windows API in two passes: a call with no buffer
 * gives the length including the terminating null, a second call fills a buffer of that size, and
 * the null is cut off.
 */
#include "WideText.h"

#include <windows.h>

namespace avengine::devices {

std::string utf8FromWide(const wchar_t* text) {
    const int bytes =
        text ? WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr) : 0;
    // A length of 1 is only the terminator, and 0 is a failed conversion; both give an empty
    // string.
    if (bytes <= 1) {
        return {};
    }
    std::string converted(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, converted.data(), bytes, nullptr, nullptr);
    converted.resize(static_cast<size_t>(bytes) - 1);
    return converted;
}

std::wstring wideFromUtf8(const std::string& text) {
    const int characters = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (characters <= 1) {
        return {};
    }
    std::wstring converted(static_cast<size_t>(characters), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, converted.data(), characters);
    converted.resize(static_cast<size_t>(characters) - 1);
    return converted;
}

}  // namespace avengine::devices
