/*
 * Serves the four IM admin routes: it checks the JSON input, then hands the work to the relay or
 * to a short-lived IM client of its own. An injected message is built element by element from the
 * request. Its group is either given directly or looked up through the broadcast, and the finished
 * message is queued on the relay; by default the call then waits for that job's record. A kick
 * reads the user's current signature from the platform state, logs a second client in with it and
 * logs that client out again. Status reports the relay's service account and session together with
 * the configured server.
 */
#include "ImAdmin.h"

#include "ImCompletion.h"
#include "ImEnvelope.h"

#include <imcore/IMClient.h>

namespace platform {

namespace {

/// The text member `name` of `input`, empty when absent; false when present but not a text.
bool optionalText(const Json::Value& input, const char* name, std::string& out,
                  std::string& error) {
    // Absence is not an error: `out` keeps whatever the caller put there and true is returned.
    if (!input.isMember(name)) {
        return true;
    }
    // A member that is present with any other JSON type, null included, is rejected instead of
    // being read as empty.
    if (!input[name].isString()) {
        error = std::string("member ") + name + " must be a string";
        return false;
    }
    out = input[name].asString();
    return true;
}

/// One element of an injected message: {"type": "text", "text"} or a custom element {"desc",
/// "data", "ext", "sound"} whose "data" is an object (written as styled JSON, as the client's own
/// messages are) or a text taken as it is (also text that is not JSON at all).
bool addElement(const Json::Value& element, imcore::IMMessage& message, std::string& error) {
    if (!element.isObject()) {
        error = "every element must be an object";
        return false;
    }
    // Preset to custom, so an element without "type" is a custom element, because optionalText
    // leaves this value alone when the member is absent.
    std::string type = "custom";
    if (!optionalText(element, "type", type, error)) {
        return false;
    }
    if (type == "text") {
        if (!element["text"].isString()) {
            error = "a text element needs the text member \"text\"";
            return false;
        }
        message.AddElem(imcore::IMTextElem(element["text"].asString()));
        return true;
    }
    if (type != "custom") {
        error = "element type must be \"text\" or \"custom\"";
        return false;
    }
    std::string desc, ext, sound;
    // A missing desc, ext or sound reads as empty text; of the three, only desc is required below.
    if (!optionalText(element, "desc", desc, error) || !optionalText(element, "ext", ext, error) ||
        !optionalText(element, "sound", sound, error)) {
        return false;
    }
    if (desc.empty()) {
        error = "a custom element needs \"desc\"";
        return false;
    }
    // Absent "data" gives empty text, a string is used as it is, and an object or array becomes
    // styled, indented JSON text.
    message.AddElem(imcore::IMCustomElem(elementText(element["data"]), desc, ext, sound));
    return true;
}

}  // namespace

ImAdmin::ImAdmin(PlatformState& state, ImRelay& relay, imcore::IMConfig config)
    : m_state(state), m_relay(relay), m_config(std::move(config)) {}

// False means the route is none of these four; a route of this class returns true even when it
// failed, with `error` set and `data` left null.
bool ImAdmin::handleAdmin(const std::string& method, const std::string& route,
                          const Json::Value& input, Json::Value& data, std::string& error) {
    if (method == "GET" && route == "im/relayed") {
        data = m_relay.records();
    } else if (method == "GET" && route == "im/status") {
        data = status();
    } else if (method == "POST" && route == "im/messages") {
        data = injectMessage(input, error);
    } else if (method == "POST" && route == "im/kick") {
        data = kick(input, error);
    } else {
        return false;
    }
    return true;
}

Json::Value ImAdmin::injectMessage(const Json::Value& input, std::string& error) {
    std::string liveId;
    std::string groupId;
    // The checks stop at the first failure. An optionalText failure has already written `error`,
    // so only a "wait" that is not a boolean arrives here with `error` empty and needs its own
    // message.
    if (!optionalText(input, "liveId", liveId, error) ||
        !optionalText(input, "groupId", groupId, error) ||
        (input.isMember("wait") && !input["wait"].isBool())) {
        error = error.empty() ? "member wait must be a boolean" : error;
        return {};
    }
    // A missing member reads as null, which is not an array, so "absent" and "empty" give the same
    // error.
    if (!input["elements"].isArray() || input["elements"].empty()) {
        error = "\"elements\" must be a non-empty array";
        return {};
    }
    // The whole message is built before anything is queued, so one bad element rejects the request
    // and nothing is sent.
    imcore::IMMessage message;
    for (const Json::Value& element : input["elements"]) {
        if (!addElement(element, message, error)) {
            return {};
        }
    }
    // An explicit groupId wins, and liveId is looked up only when groupId is absent or empty. An
    // unknown liveId and a broadcast without a group both give an empty id here.
    if (groupId.empty()) {
        groupId = m_state.read([&](const PlatformData& data) {
            const Live* live = data.liveById(liveId);
            return live == nullptr ? std::string() : live->groupId;
        });
        if (groupId.empty()) {
            error = "give \"groupId\", or the \"liveId\" of a broadcast that has an IM group";
            return {};
        }
    }
    // liveId is passed on even when groupId was given, and it may be empty; the relay may still
    // refuse a message that is over its limits.
    const uint64_t seq = m_relay.enqueue("inject", liveId, groupId, message);
    // Waiting is the default. After kSendWaitMs the record may still say "queued", and it is null
    // when the relay no longer remembers it.
    if (input.get("wait", true).asBool()) {
        return m_relay.waitFor(seq, kSendWaitMs);
    }
    Json::Value out(Json::objectValue);
    out["seq"] = Json::UInt64(seq);
    out["state"] = "queued";
    return out;
}

Json::Value ImAdmin::kick(const Json::Value& input, std::string& error) {
    std::string userId;
    if (!optionalText(input, "userId", userId, error)) {
        return {};
    }
    // An empty signature means the user is unknown or has never been issued one, and nothing is
    // attempted then.
    const std::string userSign = m_state.read([&](const PlatformData& data) {
        const User* user = data.userById(userId);
        return user == nullptr ? std::string() : user->userSign;
    });
    if (userSign.empty()) {
        error = "unknown userId, or the user has not logged in since the start";
        return {};
    }
    // Same account, same configured resource: the server replaces the user's session with this
    // one and tells his client it was forced offline.
    imcore::IMClient intruder(m_config);
    imcore::IMUser user;
    user.identifier = userId;
    ImCompletion login;
    intruder.login(user, userSign, &login);
    // Blocks this pool thread until the IM library answers the login.
    const int code = login.wait();
    if (code != 0) {
        error = "the second login failed with code " + std::to_string(code) + ": " + login.desc();
        return {};
    }
    // The logout's result is not checked: once the login succeeded, the kick is reported as done.
    ImCompletion logout;
    intruder.logout(&logout);
    logout.wait();
    Json::Value out(Json::objectValue);
    out["userId"] = userId;
    return out;
}

// Reads only the configuration and the relay's current session flag; no request goes to the IM
// server.
Json::Value ImAdmin::status() const {
    Json::Value out(Json::objectValue);
    out["serviceAccount"] = m_relay.identifier();
    out["loggedIn"] = m_relay.loggedIn();
    out["host"] = m_config.host;
    out["port"] = m_config.port;
    out["domain"] = m_config.domain;
    out["mucDomain"] = m_config.muc_domain;
    return out;
}

}  // namespace platform
