/*
 * Passes each incoming message's custom elements through the gate and appends copies of the
 * admitted ones to the shared IM queue.
 */
#include "session/SDKMsgWrapper.h"

#include "session/CallbackQueues.h"

void SDKMsgWrapper::OnNewMessage(const std::vector<imcore::IMMessage>& msgs) {
    for (const imcore::IMMessage& message : msgs) {
        for (int index = 0; index < message.GetElemCount(); ++index) {
            const imcore::IMElem* element = message.GetElem(index);
            if (element == nullptr || element->type() != imcore::kIMElemCustom) {
                continue;
            }
            const auto& custom = *static_cast<const imcore::IMCustomElem*>(element);
            if (!m_gate.admit(message, custom)) {
                continue;
            }
            // Copied before the lock is taken, so the lock is held only for the push; the queue
            // owns the copy until the drain takes it.
            auto copy = std::make_unique<imcore::IMCustomElem>(custom);
            std::lock_guard<std::mutex> guard(g_callbackQueues.lock);
            g_callbackQueues.imMessages.push_back(std::move(copy));
        }
    }
}
