#pragma once

#include <json/json.h>

#include <string>
#include <string_view>

namespace platform {

/// Compact JSON text (no indentation) with UTF-8 written as is: the client reads replies into
/// buffers as small as 1024 bytes, so every byte counts.
std::string writeCompact(const Json::Value& value);

/// Parses `text` strictly as one JSON value; false when it is not valid JSON.
bool parseJson(std::string_view text, Json::Value& out);

/// `text` with every byte that is not part of a valid UTF-8 sequence replaced by U+FFFD, so that
/// raw client bytes (for example GBK text) can be put into JSON output.
std::string toValidUtf8(std::string_view text);

/// Lower-case hexadecimal form of `bytes`, two characters per byte.
std::string toHex(std::string_view bytes);

}  // namespace platform
