#pragma once

#include <imcore/IMMessage.h>

#include <mutex>
#include <set>
#include <string>

/// Decides which custom messages of the room's chat group reach the controller.
///
/// Trusted senders, judged on the sender's account as the group shows it (never on the
/// nickname, which a sender chooses):
/// - the platform's relay (`IMMessage::fromService()`): it posts for every viewer and for the
///   teacher after the platform has checked the poster, mutes and expulsions, so any "userId"
///   in its messages is accepted;
/// - another member of the group (the teacher, an assistant) only for messages in its own name:
///   the "userId" of the message's data must be the member's own account.
/// Everything else is dropped: a sender the group did not show (unknown), a member posing as
/// another user or carrying no "userId" of its own, and data over `kMaxDataBytes` from anyone.
/// A refusal is logged once per sender and reason, never shown to the teacher.
///
/// Threading: admit() runs on the IM library's thread (one call at a time in practice); the
/// record of logged senders has its own lock, so any thread may call it.
class ViewerMessageGate {
public:
    /// The largest `data` text of a custom message that is read at all.
    static constexpr size_t kMaxDataBytes = 16 * 1024;

    enum class Verdict { Admit, TooLarge, UnknownSender, NotInOwnName };

    /// The decision alone; no logging. Any thread.
    static Verdict judge(const imcore::IMMessage& message, const imcore::IMCustomElem& element);

    /// judge(), and a log line for the first refusal of each sender and reason.
    bool admit(const imcore::IMMessage& message, const imcore::IMCustomElem& element);

private:
    std::mutex m_mutex;
    std::set<std::pair<std::string, Verdict>> m_logged;
};
