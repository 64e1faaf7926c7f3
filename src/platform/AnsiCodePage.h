#pragma once

#include <string>

namespace platform {

/// Conversions between wide text and the system's ANSI code page, which config.ini values pass
/// through. On Linux the locale's encoding stands for the ANSI code page.
std::string wideToAnsi(const std::wstring& text);
std::wstring ansiToWide(const std::string& text);

}  // namespace platform
