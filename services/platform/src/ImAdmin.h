#pragma once

#include "AdminExtension.h"
#include "ImRelay.h"
#include "PlatformState.h"

#include <imcore/IMConfig.h>

namespace platform {

/// Admin routes of the IM side (see README.md, "IM side"):
/// - POST "im/messages": a message of a viewer, of any kind, into a broadcast's group;
/// - POST "im/kick": a second IM login to a user's account, which forces his client offline;
/// - GET "im/relayed": what the relay sent or failed to send;
/// - GET "im/status": the service account and the server.
///
/// Threading: pool threads; "im/messages" and "im/kick" block the calling thread until the IM
/// server has answered (bounded by the library's request timeout).
class ImAdmin : public AdminExtension {
public:
    /// How long "im/messages" waits for its message to go out.
    static constexpr int kSendWaitMs = 15000;

    ImAdmin(PlatformState& state, ImRelay& relay, imcore::IMConfig config);

    bool handleAdmin(const std::string& method, const std::string& route, const Json::Value& input,
                     Json::Value& data, std::string& error) override;

private:
    Json::Value injectMessage(const Json::Value& input, std::string& error);
    Json::Value kick(const Json::Value& input, std::string& error);
    Json::Value status() const;

    PlatformState& m_state;
    ImRelay& m_relay;
    const imcore::IMConfig m_config;
};

}  // namespace platform
