/*
 * Converts a client's JSON envelope into an IM message, with one element per recognized item in
 * array order, and turns JSON values into element text.
 */
#include "ImEnvelope.h"

#include "JsonText.h"

namespace platform {

std::string elementText(const Json::Value& value) {
    if (value.isNull()) {
        return std::string();
    }
    if (value.isString()) {
        return value.asString();
    }
    // Numbers, booleans, objects and arrays all go through styled output; an object, for example,
    // becomes indented multi-line text.
    return value.toStyledString();
}

bool messageFromEnvelope(const std::string& envelope, imcore::IMMessage& message,
                         std::string& error) {
    Json::Value items;
    if (!parseJson(envelope, items) || !items.isArray()) {
        error = "the content is not a JSON array";
        return false;
    }
    for (const Json::Value& item : items) {
        // Malformed items are skipped without an error; only the final element count decides
        // failure.
        if (!item.isObject() || !item["MsgContent"].isObject()) {
            continue;
        }
        const Json::Value& content = item["MsgContent"];
        const std::string type = item["MsgType"].isString() ? item["MsgType"].asString() : "";
        if (type == "IMCustomElem") {
            message.AddElem(
                imcore::IMCustomElem(elementText(content["Data"]), elementText(content["Desc"]),
                                     elementText(content["Ext"]), elementText(content["Sound"])));
        } else if (type == "IMTextElem") {
            message.AddElem(imcore::IMTextElem(elementText(content["Text"])));
        }
    }
    // The count includes any elements `message` held on entry, so callers pass in an empty
    // message.
    if (message.GetElemCount() == 0) {
        error = "the content holds no element to relay";
        return false;
    }
    return true;
}

}  // namespace platform
