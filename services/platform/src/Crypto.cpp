/*
 * Thin wrappers over OpenSSL for hex digests, random hex text and constant-time comparison; any
 * OpenSSL failure is thrown as std::runtime_error rather than returned.
 */
#include "Crypto.h"

#include "JsonText.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace platform {

namespace {

std::string digestHex(const EVP_MD* type, std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, type, nullptr) != 1) {
        throw std::runtime_error("digest failed");
    }
    // `length` is the digest's real size, 16 bytes for MD5 and 32 for SHA-256, so the hex text is
    // twice that long.
    return toHex(std::string_view(reinterpret_cast<const char*>(digest), length));
}

}  // namespace

std::string md5Hex(std::string_view bytes) {
    return digestHex(EVP_md5(), bytes);
}

std::string sha256Hex(std::string_view bytes) {
    return digestHex(EVP_sha256(), bytes);
}

std::string randomHex(size_t byteCount) {
    std::vector<unsigned char> bytes(byteCount);
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw std::runtime_error("random generator failed");
    }
    return toHex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
    // Lengths are compared first, so texts of different lengths return false at once; timing can
    // reveal only the length, not where the contents differ.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace platform
