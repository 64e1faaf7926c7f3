/*
 * Converts between UTF-16 strings and the system's active ANSI code page in two calls: the first
 * measures the output length, the second fills a buffer of exactly that size.
 */
#include "platform/AnsiCodePage.h"

#include <windows.h>

namespace platform {

std::string wideToAnsi(const std::wstring& text) {
    // Empty input returns at once, since the measuring call fails on a zero length.
    if (text.empty()) {
        return {};
    }
    // An explicit length instead of -1 keeps the terminator out of the count, so the result holds
    // only the converted characters; a failed measurement gives 0 and an empty string.
    const int size = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), result.data(), size,
                        nullptr, nullptr);
    return result;
}

std::wstring ansiToWide(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const int size =
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), result.data(), size);
    return result;
}

}  // namespace platform
