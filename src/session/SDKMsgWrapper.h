#pragma once

#include <imcore/IMMessage.h>

#include "session/ViewerMessageGate.h"

/// Receives the room group's messages from the IM library and queues their custom elements for
/// the controller (see CallbackQueues), those that the gate admits (see ViewerMessageGate).
/// Every other kind of element, text included, is skipped. Called on the IM library's thread.
class SDKMsgWrapper : public imcore::IMMessageCallBack {
public:
    void OnNewMessage(const std::vector<imcore::IMMessage>& msgs) override;

private:
    ViewerMessageGate m_gate;
};
