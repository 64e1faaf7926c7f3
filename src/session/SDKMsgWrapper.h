#pragma once

#include <imcore/IMMessage.h>

/// Receives the room group's messages from the IM library and queues their custom elements for
/// the controller (see CallbackQueues). Every other kind of element, text included, is skipped.
/// Called on the IM library's thread; holds no data of its own.
class SDKMsgWrapper : public imcore::IMMessageCallBack {
public:
    void OnNewMessage(const std::vector<imcore::IMMessage>& msgs) override;
};
