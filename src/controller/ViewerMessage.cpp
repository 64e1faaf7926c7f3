#include "controller/ViewerMessage.h"

#include <json/reader.h>
#include <json/value.h>

#include "controller/JsonText.h"

namespace {

std::string memberText(const Json::Value& object, const char* name) {
    const Json::Value& member = object[name];
    return member.isConvertibleTo(Json::stringValue) ? member.asString() : std::string();
}

}  // namespace

ViewerMessageAction interpretViewerMessage(const std::string& desc, const std::string& data,
                                           bool acceptEnterMsg) {
    ViewerMessageAction action;
    Json::Value object;
    if (!Json::Reader().parse(data, object) || !object.isObject()) {
        return action;
    }
    const std::string content = memberText(object, "content");

    if (desc == "shut") {
        Json::Value shut;
        if (Json::Reader().parse(content, shut) && shut.isObject()) {
            action.kind = ViewerMessageAction::Shut;
            action.text = QString::fromStdString(memberText(shut, "toUserNick"));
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
        action.videoSrcType = desc == "desk" ? 2 : 1;
    }
    return action;
}
