/*
 * Judges each custom element and logs a refusal only the first time a sender and reason pair
 * occurs. judge checks in a fixed order: size for everyone, then the service relay, then a known
 * sender, then the JSON userId. admit records the pair under its mutex and writes the warning
 * after releasing it.
 */
#include "session/ViewerMessageGate.h"

#include <json/reader.h>
#include <json/value.h>
#include <log4cplus/loggingmacros.h>

#include "app/Logging.h"

namespace {

std::string reasonText(ViewerMessageGate::Verdict verdict) {
    switch (verdict) {
        case ViewerMessageGate::Verdict::TooLarge:
            return "data larger than " + std::to_string(ViewerMessageGate::kMaxDataBytes) +
                   " bytes";
        case ViewerMessageGate::Verdict::UnknownSender:
            return "a sender the group does not show";
        case ViewerMessageGate::Verdict::NotInOwnName:
            return "a member posting in another user's name";
        case ViewerMessageGate::Verdict::Admit:
            break;
    }
    // Only Admit reaches here, and it has no reason text.
    return {};
}

}  // namespace

ViewerMessageGate::Verdict ViewerMessageGate::judge(const imcore::IMMessage& message,
                                                    const imcore::IMCustomElem& element) {
    // Checked before fromService, so even the relay's oversized data is dropped: 16384 bytes pass,
    // 16385 do not.
    if (element.data().size() > kMaxDataBytes) {
        return Verdict::TooLarge;
    }
    if (message.fromService()) {
        return Verdict::Admit;
    }
    if (message.sender().empty()) {
        return Verdict::UnknownSender;
    }
    Json::Value data;
    // Data that is not JSON, not an object, or lacks a string userId, or that names another
    // account, all gets the same verdict.
    if (!Json::Reader().parse(element.data(), data) || !data.isObject() ||
        !data["userId"].isString() || data["userId"].asString() != message.sender()) {
        return Verdict::NotInOwnName;
    }
    return Verdict::Admit;
}

bool ViewerMessageGate::admit(const imcore::IMMessage& message,
                              const imcore::IMCustomElem& element) {
    const Verdict verdict = judge(message, element);
    if (verdict == Verdict::Admit) {
        return true;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // second is false when this pair was already logged, so a repeat is dropped without a log
        // line.
        if (!m_logged.emplace(message.sender(), verdict).second) {
            return false;
        }
    }
    const std::string sender = message.sender().empty() ? "(unknown)" : message.sender();
    LOG4CPLUS_WARN(allMessagesLogger(), "dropping chat group messages of sender "
                                            << sender << " in group " << message.groupId() << ": "
                                            << reasonText(verdict));
    return false;
}
