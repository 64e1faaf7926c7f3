/*
 * Reads a downloaded archive whole into m_bytes and checks it against an expected SHA-256 computed
 * with OpenSSL's one-shot EVP_Digest; load() fills the bytes that matchesSha256() hashes and that
 * bytes() hands on.
 */
#include "ArchiveFile.h"

#include <openssl/evp.h>

#include <cctype>
#include <fstream>
#include <iterator>

namespace updater {

bool ArchiveFile::load(const std::string& path, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open the archive " + path;
        return false;
    }
    m_bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (file.bad() || m_bytes.empty()) {
        error = "the archive is unreadable or empty";
        return false;
    }
    return true;
}

bool ArchiveFile::matchesSha256(const std::string& expectedHex) const {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A length mismatch rejects before the loop, so the loop never reads past expectedHex.
    if (EVP_Digest(m_bytes.data(), m_bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1 ||
        expectedHex.size() != 2 * length) {
        return false;
    }
    static const char kHex[] = "0123456789abcdef";
    for (unsigned int i = 0; i < length; ++i) {
        // Each digest byte yields two lowercase digits, high nibble first, and the expected digit
        // is lowered, so a byte 0xAB matches "ab" or "AB".
        if (std::tolower(static_cast<unsigned char>(expectedHex[2 * i])) != kHex[digest[i] >> 4] ||
            std::tolower(static_cast<unsigned char>(expectedHex[2 * i + 1])) !=
                kHex[digest[i] & 0xF]) {
            return false;
        }
    }
    return true;
}

}  // namespace updater
