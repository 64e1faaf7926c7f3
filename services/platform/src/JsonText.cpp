/*
 * Text helpers for replies and client input: compact JSON writing, strict JSON parsing,
 * replacement of invalid UTF-8 bytes and lower-case hex encoding; each function stands alone and
 * keeps no state.
 */
#include "JsonText.h"

#include <memory>
#include <sstream>

namespace platform {

std::string writeCompact(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

bool parseJson(std::string_view text, Json::Value& out) {
    Json::CharReaderBuilder builder;
    // Strict mode also refuses comments, duplicate keys and any text after the value.
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    // Strict mode refuses anything but an object or array at the top; chat content and admin
    // requests are always one of those.
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    // The parse errors are collected but discarded; callers only learn success or failure.
    std::string errors;
    return reader->parse(text.data(), text.data() + text.size(), &out, &errors);
}

std::string toValidUtf8(std::string_view text) {
    static const char kReplacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        unsigned minimum = 0;
        unsigned codepoint = 0;
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            minimum = 0x80;
            codepoint = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            minimum = 0x800;
            codepoint = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            minimum = 0x10000;
            codepoint = lead & 0x07;
        }
        // A sequence is kept only if its lead byte is recognised, it fits in the text, every
        // following byte is a continuation byte and the code point is neither overlong, above
        // 0x10FFFF nor a surrogate; bytes C0 80 decode to 0, below the minimum 0x80, so they
        // become two replacements.
        bool valid = length > 0 && i + length <= text.size();
        for (size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            codepoint = (codepoint << 6) | (next & 0x3F);
        }
        valid = valid && codepoint >= minimum && codepoint <= 0x10FFFF &&
                !(codepoint >= 0xD800 && codepoint <= 0xDFFF);
        if (valid) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out.append(kReplacement);
            // Only the rejected byte is skipped, so decoding resumes at the very next byte and
            // each bad byte yields one replacement.
            ++i;
        }
    }
    return out;
}

std::string toHex(std::string_view bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // High nibble first: byte 0x3A gives "3a".
        out.push_back(kDigits[byte >> 4]);
        out.push_back(kDigits[byte & 0x0F]);
    }
    return out;
}

}  // namespace platform
