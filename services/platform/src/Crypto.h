#pragma once

#include <string>
#include <string_view>

namespace platform {

/// MD5 of `bytes` as 32 lower-case hexadecimal characters (the login's password digest).
std::string md5Hex(std::string_view bytes);

/// SHA-256 of `bytes` as 64 lower-case hexadecimal characters (update archives).
std::string sha256Hex(std::string_view bytes);

/// `byteCount` bytes from the system's cryptographic generator, as hexadecimal text. Used for
/// IM user signatures, which must not be guessable. Throws std::runtime_error on failure.
std::string randomHex(size_t byteCount);

/// Compares two texts in time independent of where they differ (digest checks).
bool constantTimeEquals(std::string_view a, std::string_view b);

}  // namespace platform
