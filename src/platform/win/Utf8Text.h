#pragma once

#include <string>

namespace platform {

/// UTF-16 text for the wide Windows API from the UTF-8 this program passes around (device ids,
/// paths). Allocates, so not for the crash handler.
std::wstring wideFromUtf8(const std::string& text);

}  // namespace platform
