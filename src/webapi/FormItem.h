#pragma once

#include <memory>
#include <string>

#include "webapi/IMemFileOperation.h"

namespace HttpRequestByCURL {

/// One field of a POST form. Copies share the same content stream, which is released with the
/// last copy. A plain text field has `isFile` false and an empty `fileName`; anything else is sent
/// as a multipart part read from the stream.
struct FormItem {
    std::string name;
    std::shared_ptr<ToolsInterface::IMemFileOperation> content;
    bool isFile = false;
    char fileName[128] = {};
};

}  // namespace HttpRequestByCURL
