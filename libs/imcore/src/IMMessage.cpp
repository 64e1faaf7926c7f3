/*
 * Stores a message's group id, sender, service flag and the elements it owns. A copy clones each
 * element through the virtual clone, so two messages never share an element. A move hands over the
 * list itself.
 */
#include "imcore/IMMessage.h"

namespace imcore {

IMElem* IMTextElem::clone() const {
    return new IMTextElem(*this);
}

IMElem* IMCustomElem::clone() const {
    return new IMCustomElem(*this);
}

IMMessage::IMMessage() = default;
IMMessage::~IMMessage() = default;
IMMessage::IMMessage(IMMessage&& other) noexcept = default;
IMMessage& IMMessage::operator=(IMMessage&& other) noexcept = default;

IMMessage::IMMessage(const IMMessage& other)
    : m_groupId(other.m_groupId), m_sender(other.m_sender), m_fromService(other.m_fromService) {
    m_elems.reserve(other.m_elems.size());
    for (const auto& elem : other.m_elems) {
        m_elems.emplace_back(elem->clone());
    }
}

IMMessage& IMMessage::operator=(const IMMessage& other) {
    if (this != &other) {
        // The copy is built first, so if a clone throws, *this is left unchanged.
        IMMessage copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void IMMessage::AddElem(const IMElem& elem) {
    // The caller keeps its element; the message stores its own clone.
    m_elems.emplace_back(elem.clone());
}

int IMMessage::GetElemCount() const {
    return static_cast<int>(m_elems.size());
}

IMElem* IMMessage::GetElem(int index) const {
    // An out-of-range index gives null; the returned element stays owned by the message.
    if (index < 0 || index >= GetElemCount()) {
        return nullptr;
    }
    return m_elems[static_cast<size_t>(index)].get();
}

}  // namespace imcore
