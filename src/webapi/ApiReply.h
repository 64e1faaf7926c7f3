#pragma once

#include <json/value.h>
#include <string>

/// What a platform request got back, and lenient readers for its members.
///
/// The platform answers with a JSON object. A body that is empty is "no reply"; a body that is
/// not JSON, or whose top level is not an object, is "unparsable". Any length parses; the
/// transport bounds how much of a reply it takes. Members are read leniently: a member of an
/// unexpected type reads as empty text, false or 0 (numbers and booleans are accepted where text is
/// read), so that no reply can throw.
class ApiReply {
public:
    enum class State { None, Unparsable, Parsed };

    /// Evaluates the bytes of a reply body. Only the text before the first NUL byte counts.
    static ApiReply fromBody(const std::string& body);
    /// A reply that came but cannot be used (it went over the transport's limit, say).
    static ApiReply unusable();

    State state() const { return m_state; }
    bool received() const { return m_state != State::None; }
    bool parsed() const { return m_state == State::Parsed; }
    /// The parsed object; null unless parsed().
    const Json::Value& root() const { return m_root; }
    /// False when the transfer failed even though a body came: an HTTP error status, a transfer
    /// cut short. Such a body is still evaluated (some callers read its "code"), but it is not
    /// the platform's answer to the request.
    bool transferCompleted() const { return m_transferCompleted; }
    void setTransferCompleted(bool completed) { m_transferCompleted = completed; }
    /// "success" read as a boolean; false unless parsed.
    bool success() const { return flag(m_root, "success"); }
    /// "code" read as text.
    std::string code() const { return text(m_root, "code"); }
    /// The member `key` of `object`; null when `object` is not an object or lacks it.
    static const Json::Value& member(const Json::Value& object, const char* key);
    static std::string text(const Json::Value& object, const char* key);
    /// Any JSON value read as text; arrays and objects read as empty text.
    static std::string text(const Json::Value& value);
    static bool flag(const Json::Value& object, const char* key);
    static int integer(const Json::Value& object, const char* key);

private:
    State m_state = State::None;
    Json::Value m_root;
    bool m_transferCompleted = true;
};
