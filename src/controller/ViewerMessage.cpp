/*
 * Maps one custom element from the chat group to a screen action. The JSON object is parsed, its
 * nickname and (for chats) its content are shortened, then desc picks the action's kind along with
 * its text, user id or picture type. Unparsable data or an unlisted type leaves the action as
 * Ignore.
 */
#include "controller/ViewerMessage.h"

#include <json/reader.h>
#include <json/value.h>

#include "controller/DisplayText.h"
#include "controller/JsonText.h"

namespace {

// Gives an empty string for a missing member or one that cannot convert to text, such as an object
// or an array.
std::string memberText(const Json::Value& object, const char* name) {
    const Json::Value& member = object[name];
    return member.isConvertibleTo(Json::stringValue) ? member.asString() : std::string();
}

/// Replaces the text member `name` of `object`, when there is one, by its first `maxChars`
/// characters.
void cutMember(Json::Value& object, const char* name, int maxChars) {
    if (object.isMember(name) && object[name].isString()) {
        object[name] = cutWithEllipsis(QString::fromStdString(object[name].asString()), maxChars)
                           .toStdString();
    }
}

}  // namespace

ViewerMessageAction interpretViewerMessage(const std::string& desc, const std::string& data,
                                           bool acceptEnterMsg) {
    ViewerMessageAction action;
    Json::Value object;
    if (!Json::Reader().parse(data, object) || !object.isObject()) {
        return action;
    }
    // Read before the cuts, so the content of a "shut" element, itself JSON text, is parsed whole.
    const std::string content = memberText(object, "content");
    cutMember(object, "userNick", kMaxNickChars);
    if (desc == "chat") {
        cutMember(object, "content", kMaxChatChars);
    }

    if (desc == "shut") {
        Json::Value shut;
        // The muted viewer's nickname comes from the nested object; unparsable content leaves the
        // action as Ignore.
        if (Json::Reader().parse(content, shut) && shut.isObject()) {
            action.kind = ViewerMessageAction::Shut;
            action.text = cutWithEllipsis(QString::fromStdString(memberText(shut, "toUserNick")),
                                          kMaxNickChars);
        }
    } else if (desc == "chat" || desc == "newGift" || desc == "sendRedpack") {
        action.kind = desc == "chat"      ? ViewerMessageAction::Chat
                      : desc == "newGift" ? ViewerMessageAction::Gift
                                          : ViewerMessageAction::RedPack;
        action.text = styledJson(object);
    } else if (desc == "room") {
        if (acceptEnterMsg) {
            action.kind = ViewerMessageAction::Enter;
            action.text = styledJson(object);
        }
    } else if (desc == "desk" || desc == "video") {
        action.kind = ViewerMessageAction::ShowPicture;
        action.userId = content;
        // "desk" asks for the screen picture (2), "video" for the camera picture (1).
        action.videoSrcType = desc == "desk" ? 2 : 1;
    }
    return action;
}
