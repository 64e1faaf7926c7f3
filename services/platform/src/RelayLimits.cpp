/*
 * Enforces the relay's limits on the custom elements of an IM message. apply refuses a message
 * whose custom data is over the byte limit. For the others it parses the data as a JSON object,
 * shortens "userNick" and, in "chat" elements, "content" through cut, and writes the data back
 * only when something was shortened.
 */
#include "RelayLimits.h"

#include "ImEnvelope.h"
#include "JsonText.h"

#include <vector>

namespace platform {

namespace {

/// Cuts the text member `name` of `object`; true when it changed.
bool cutMember(Json::Value& object, const char* name, size_t maxChars) {
    // Absent or non-text members are left alone and count as unchanged.
    if (!object.isMember(name) || !object[name].isString()) {
        return false;
    }
    const std::string text = object[name].asString();
    const std::string cut = RelayLimits::cut(text, maxChars);
    if (cut == text) {
        return false;
    }
    object[name] = cut;
    return true;
}

}  // namespace

std::string RelayLimits::cut(const std::string& text, size_t maxChars) {
    // Where characters start: a continuation byte (10xxxxxx) never starts one.
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            starts.push_back(i);
        }
    }
    // Example: "héllo" with maxChars 3 gives starts 0,1,3,4,5. Five is more than three, so the
    // text keeps the bytes before starts[2]=3, which is "hé", and adds "…", for three characters
    // in all.
    if (starts.size() <= maxChars) {
        return text;
    }
    if (maxChars == 0) {
        return {};
    }
    return text.substr(0, starts[maxChars - 1]) + "\u2026";
}

bool RelayLimits::apply(imcore::IMMessage& message, std::string& error) {
    for (int i = 0; i < message.GetElemCount(); ++i) {
        imcore::IMElem* elem = message.GetElem(i);
        if (elem->type() != imcore::kIMElemCustom) {
            continue;
        }
        auto* custom = static_cast<imcore::IMCustomElem*>(elem);
        if (custom->data().size() > kMaxDataBytes) {
            error = "the data of a " + custom->desc() + " element is larger than " +
                    std::to_string(kMaxDataBytes) + " bytes";
            return false;
        }
        Json::Value data;
        if (!parseJson(custom->data(), data) || !data.isObject()) {
            continue;
        }
        bool changed = cutMember(data, "userNick", kMaxNickChars);
        if (custom->desc() == "chat") {
            // cutMember comes first so that it still runs when changed is already true.
            changed = cutMember(data, "content", kMaxChatChars) || changed;
        }
        if (changed) {
            custom->setData(elementText(data));
        }
    }
    return true;
}

}  // namespace platform
