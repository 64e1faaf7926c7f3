#pragma once

#include <string>

namespace avengine::devices {

/// UTF-8 of a UTF-16 text of the Windows API (empty for null).
std::string utf8FromWide(const wchar_t* text);
/// The UTF-16 text of UTF-8, for the Windows API.
std::wstring wideFromUtf8(const std::string& text);

}  // namespace avengine::devices
