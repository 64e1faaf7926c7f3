#pragma once

#include <QString>
#include <string>

/// What the live screen is to do with one custom element from the room's chat group.
struct ViewerMessageAction {
    enum Kind {
        Ignore,      ///< not for the screen (malformed, "stream", unknown type, arrivals hidden)
        Chat,        ///< user_talk_msg with `text`
        Gift,        ///< user_gift with `text`
        RedPack,     ///< user_red_pack with `text`
        Enter,       ///< user_enter with `text`
        Shut,        ///< user_shut_msg with the muted viewer's nickname in `text`
        ShowPicture  ///< show `userId`'s picture of `videoSrcType` (1 camera, 2 screen)
    };
    Kind kind = Ignore;
    QString text;
    std::string userId;
    int videoSrcType = 0;
};

/// Longest viewer nickname shown, in characters; a longer one is cut to end in "…".
constexpr int kMaxNickChars = 40;
/// Longest chat line shown, in characters; a longer one is cut to end in "…".
constexpr int kMaxChatChars = 500;

/// Reads a custom element: `desc` is the message type, `data` the JSON object text the viewer's
/// client or the platform wrote. Texts for the screen are the whole object as indented JSON,
/// with the nicknames ("userNick", a muted viewer's "toUserNick") and a chat's "content" cut
/// to kMaxNickChars and kMaxChatChars.
/// Arrivals ("room") are ignored unless `acceptEnterMsg`. Plain function; any thread.
ViewerMessageAction interpretViewerMessage(const std::string& desc, const std::string& data,
                                           bool acceptEnterMsg);
