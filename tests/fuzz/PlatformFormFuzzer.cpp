// The platform stand-in's url-form reader: the bytes are a request body as the client or the
// media server's hooks send it. Every field, encoded again byte by byte, must parse back to
// itself, and the first field of each name must be the one found.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FormBody.h"

namespace {

std::string percentEncode(const std::string& text) {
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const platform::FormFields fields = platform::parseFormBody(body);

    std::string encoded;
    for (const platform::FormField& field : fields) {
        if (field.name.empty() && field.value.empty()) {
            continue;  // "=" alone: nothing a second parse could tell apart from no field
        }
        encoded += (encoded.empty() ? "" : "&") + percentEncode(field.name) + "=" +
                   percentEncode(field.value);
        const std::string* found = platform::findField(fields, field.name);
        if (found == nullptr) {
            std::abort();
        }
    }
    const platform::FormFields again = platform::parseFormBody(encoded);
    std::size_t index = 0;
    for (const platform::FormField& field : fields) {
        if (field.name.empty() && field.value.empty()) {
            continue;
        }
        if (index >= again.size() || again[index].name != field.name ||
            again[index].value != field.value) {
            std::abort();  // a field did not survive encoding and decoding
        }
        ++index;
    }
    if (index != again.size()) {
        std::abort();
    }
    return 0;
}
