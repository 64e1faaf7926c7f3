#pragma once

#include <memory>
#include <string>
#include <vector>

#include "imcore/IMExport.h"

namespace imcore {

/// Kinds of message elements. The values are part of the interface: callers compare
/// `IMElem::type()` with them as plain integers.
enum IMElemType : int {
    kIMElemText = 1,
    kIMElemCustom = 5,
};

/// One element of a message. Elements are values: copying a message copies its elements.
class IMCORE_API IMElem {
public:
    virtual ~IMElem() = default;
    virtual IMElemType type() const = 0;
    /// A heap copy of the same kind; the caller owns it.
    virtual IMElem* clone() const = 0;
};

/// Plain text; travels as the message body.
class IMCORE_API IMTextElem : public IMElem {
public:
    IMTextElem() = default;
    explicit IMTextElem(std::string content) : m_content(std::move(content)) {}

    IMElemType type() const override { return kIMElemText; }
    IMElem* clone() const override;

    const std::string& content() const { return m_content; }
    void setContent(std::string content) { m_content = std::move(content); }

private:
    std::string m_content;
};

/// Application-defined payload of four texts, carried unchanged from sender to receivers.
class IMCORE_API IMCustomElem : public IMElem {
public:
    IMCustomElem() = default;
    IMCustomElem(std::string data, std::string desc, std::string ext = {}, std::string sound = {})
        : m_data(std::move(data)),
          m_desc(std::move(desc)),
          m_ext(std::move(ext)),
          m_sound(std::move(sound)) {}

    IMElemType type() const override { return kIMElemCustom; }
    IMElem* clone() const override;

    const std::string& data() const { return m_data; }
    const std::string& desc() const { return m_desc; }
    const std::string& ext() const { return m_ext; }
    const std::string& sound() const { return m_sound; }
    void setData(std::string data) { m_data = std::move(data); }
    void setDesc(std::string desc) { m_desc = std::move(desc); }
    void setExt(std::string ext) { m_ext = std::move(ext); }
    void setSound(std::string sound) { m_sound = std::move(sound); }

private:
    std::string m_data;
    std::string m_desc;
    std::string m_ext;
    std::string m_sound;
};

/// A message: an ordered list of elements plus where it came from. A plain value, safe to copy
/// and to keep beyond the callback that delivered it.
class IMCORE_API IMMessage {
public:
    IMMessage();
    ~IMMessage();
    IMMessage(const IMMessage& other);
    IMMessage& operator=(const IMMessage& other);
    IMMessage(IMMessage&& other) noexcept;
    IMMessage& operator=(IMMessage&& other) noexcept;

    /// Appends a copy of `elem`.
    void AddElem(const IMElem& elem);
    int GetElemCount() const;
    /// The element at `index`, owned by this message and valid while it is neither changed nor
    /// destroyed; null when `index` is out of range.
    IMElem* GetElem(int index) const;

    /// Group the message was sent to; empty for messages that are not group messages.
    const std::string& groupId() const { return m_groupId; }
    /// Identifier of the sender's account, taken from the real address that the group shows
    /// its members (never from the nickname, which the sender chooses). Empty when the group
    /// did not show it, or when the account belongs to another domain: such a sender is
    /// unknown and must not be trusted.
    const std::string& sender() const { return m_sender; }
    /// True when the sender is one of the configured service accounts
    /// (`IMConfig::service_accounts`), the platform's own, which speak for other users.
    bool fromService() const { return m_fromService; }
    void setGroupId(std::string groupId) { m_groupId = std::move(groupId); }
    void setSender(std::string sender, bool fromService = false) {
        m_sender = std::move(sender);
        m_fromService = fromService;
    }

private:
    std::vector<std::unique_ptr<IMElem>> m_elems;
    std::string m_groupId;
    std::string m_sender;
    bool m_fromService = false;
};

/// Receives the messages of the groups the session is in, in arrival order, on the library's
/// thread. Not owned by the library; it must outlive the session it is registered with.
class IMMessageCallBack {
public:
    virtual ~IMMessageCallBack() = default;
    virtual void OnNewMessage(const std::vector<IMMessage>& msgs) { (void)msgs; }
};

}  // namespace imcore
