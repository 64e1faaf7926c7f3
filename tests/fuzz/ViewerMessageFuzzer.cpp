// A message of the room's chat group as it comes off the wire: the bytes are one XMPP message
// stanza. It goes the whole way a received message goes without a network: the IM library's
// decoding, the session's listener that queues the custom elements, and the controller's
// interpretation of each drained element (with and without arrivals shown), plus the vCard
// reader of the same library.
#include <strophe.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "WireFormat.h"
#include "controller/ViewerMessage.h"
#include "session/CallbackQueues.h"
#include "session/SDKMsgWrapper.h"

namespace {

struct ContextRelease {
    void operator()(xmpp_ctx_t* ctx) const { xmpp_ctx_free(ctx); }
};

xmpp_ctx_t* context() {
    static const std::unique_ptr<xmpp_ctx_t, ContextRelease> ctx = [] {
        xmpp_initialize();
        return std::unique_ptr<xmpp_ctx_t, ContextRelease>(xmpp_ctx_new(nullptr, nullptr));
    }();
    return ctx.get();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The parser reads C text: what follows a NUL never reaches the library.
    const std::string text(reinterpret_cast<const char*>(data), size);
    imcore::Stanza stanza(xmpp_stanza_new_from_string(context(), text.c_str()));
    if (!stanza) {
        return 0;
    }
    std::vector<imcore::IMMessage> messages;
    messages.push_back(imcore::decodeMessage(stanza.get()));
    (void)imcore::decodeVCard(xmpp_stanza_get_child_by_name(stanza.get(), "vCard"));

    SDKMsgWrapper listener;
    listener.OnNewMessage(messages);

    std::lock_guard<std::mutex> guard(g_callbackQueues.lock);
    for (const auto& element : g_callbackQueues.imMessages) {
        for (const bool acceptEnterMsg : {false, true}) {
            const ViewerMessageAction action =
                interpretViewerMessage(element->desc(), element->data(), acceptEnterMsg);
            (void)action.text.size();
        }
    }
    g_callbackQueues.imMessages.clear();
    return 0;
}
