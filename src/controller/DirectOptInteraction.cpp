// Viewers' messages drained from the IM queue, the teacher's chat, and moderation.
#include <QDebug>

#include "app/Globals.h"
#include "controller/DirectOpt.h"
#include "controller/ViewerMessage.h"
#include "session/CallbackQueues.h"
#include "webapi/CWebApi.h"

// Runs on the GUI timer and turns each queued viewer message into one QML signal or a view switch.
void DirectOpt::talk_im_timer() {
    CUserInfo& session = *g_userInfo;
    // The queues are swapped out under the lock and read after it is released: the libraries'
    // threads append the next messages while the screen takes in these ones.
    std::list<RoomEvent> roomEvents;
    std::list<std::unique_ptr<imcore::IMCustomElem>> imMessages;
    {
        std::lock_guard<std::mutex> guard(g_callbackQueues.lock);
        roomEvents.swap(g_callbackQueues.roomEvents);
        imMessages.swap(g_callbackQueues.imMessages);
    }
    for (const RoomEvent& event : roomEvents) {
        // Only the entry of the user whose identifier matches altUserId is logged; all other room
        // events are dropped.
        if (event.eventId == 1 && event.identifier == session.altUserId) {
            qDebug() << "room member entered:" << QString::fromStdString(event.identifier);
        }
    }

    for (const auto& element : imMessages) {
        // The acceptEnterMsg flag, set by isAcceptUserEnterRoomMsg, goes into the interpretation
        // of every message.
        const ViewerMessageAction action =
            interpretViewerMessage(element->desc(), element->data(), session.acceptEnterMsg);
        switch (action.kind) {
            case ViewerMessageAction::Chat:
                emit user_talk_msg(action.text);
                break;
            case ViewerMessageAction::Gift:
                emit user_gift(action.text);
                break;
            case ViewerMessageAction::RedPack:
                emit user_red_pack(action.text);
                break;
            case ViewerMessageAction::Enter:
                emit user_enter(action.text);
                break;
            case ViewerMessageAction::Shut:
                emit user_shut_msg(action.text);
                break;
            case ViewerMessageAction::ShowPicture:
                // Instead of emitting a signal, this action switches which remote video is shown.
                showPicture(action.userId, action.videoSrcType);
                break;
            case ViewerMessageAction::Ignore:
                break;
        }
    }
}

// Returns early when the same user and source type are already in view, so repeated requests cause
// no reselect.
void DirectOpt::showPicture(const std::string& identifier, int videoSrcType) {
    CUserInfo& session = *g_userInfo;
    if (identifier == session.viewUserId && videoSrcType == session.viewSrcType) {
        return;
    }
    session.avWrapper.selectRemoteView(identifier, videoSrcType);
    if (identifier == session.avConfig.identifier) {
        // Copies session.viewUserId as it stands after selectRemoteView has run.
        m_shownUserId = session.viewUserId;
        session.avWrapper.setShownUserId(m_shownUserId);
        if (m_paint != nullptr) {
            m_paint->setVideoSrcType(session.viewSrcType);
        }
    }
}

void DirectOpt::send_talk_msg(QString msg) {
    // Blank text, a broadcast that is not live, or a missing web API drop the message silently.
    if (msg.trimmed().isEmpty() || !m_live || g_webApi == nullptr) {
        return;
    }
    g_webApi->SendChatMessage(std::string(), msg.toStdString());
}

void DirectOpt::shut_or_out(int type, QString toUserID, QString toUserNick, QString toUserPic,
                            QString toSex) {
    // The teacher cannot shut up or remove himself; the request is dropped as it is without a web
    // API.
    if (isItself(toUserID) || g_webApi == nullptr) {
        return;
    }
    g_webApi->SendEvent(type, toUserID.toStdString(), toUserNick.toStdString(),
                        toUserPic.toStdString(), toSex.toStdString());
}

bool DirectOpt::isNoChat(QString userid) {
    // Without a web API every user counts as allowed to chat.
    return g_webApi != nullptr && g_webApi->CheckNoChat(userid.toStdString());
}

bool DirectOpt::isItself(QString userid) {
    return userid.toStdString() == g_userInfo->userId;
}

void DirectOpt::isAcceptUserEnterRoomMsg(bool accept) {
    g_userInfo->acceptEnterMsg = accept;
}
