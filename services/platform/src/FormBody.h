#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// One name/value pair of a url-form body, decoded, in the order it was sent.
struct FormField {
    std::string name;
    std::string value;
};

using FormFields = std::vector<FormField>;

/// Decodes one url-form component: "+" becomes a blank and "%XY" the byte XY. A "%" that is not
/// followed by two hex digits stays as it is, so raw text sent unencoded survives unchanged.
std::string percentDecode(std::string_view text);

/// Splits a url-form body ("a=1&b=x+y") into its fields, keeping their order and duplicates.
/// A component without "=" is a field with an empty value; empty components are skipped.
FormFields parseFormBody(std::string_view body);

/// The value of the first field called `name`, or null when the form has none.
const std::string* findField(const FormFields& fields, std::string_view name);

}  // namespace platform
