/*
 * Decodes url-form bodies. parseFormBody splits the body on '&' and then on the first '=',
 * percentDecode turns each name and value into raw bytes, and findField scans the result for the
 * first field with a given name.
 */
#include "FormBody.h"

namespace platform {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

std::string percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            // Either hex case works, so "%4a" gives 4*16+10 = 74.
            out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

FormFields parseFormBody(std::string_view body) {
    FormFields fields;
    size_t start = 0;
    // Using <= lets the text after the last '&' be read as well. An empty body, or the empty piece
    // after a trailing '&', gives an empty part that is skipped.
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string_view::npos) {
            end = body.size();
        }
        const std::string_view part = body.substr(start, end - start);
        if (!part.empty()) {
            // Only the first '=' splits a field, so "a=b=c" gives the name "a" and the value
            // "b=c".
            const size_t eq = part.find('=');
            if (eq == std::string_view::npos) {
                fields.push_back({percentDecode(part), std::string()});
            } else {
                fields.push_back(
                    {percentDecode(part.substr(0, eq)), percentDecode(part.substr(eq + 1))});
            }
        }
        start = end + 1;
    }
    return fields;
}

// The pointer refers into `fields` and stays valid only while that vector is alive and unchanged.
// Later duplicates are never returned.
const std::string* findField(const FormFields& fields, std::string_view name) {
    for (const FormField& field : fields) {
        if (field.name == name) {
            return &field.value;
        }
    }
    return nullptr;
}

}  // namespace platform
