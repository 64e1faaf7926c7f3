/*
 * Keeps a byte stream in one calloc'ed buffer and serves a file-like interface over it. Read, GetC
 * and GetS consume bytes from the position. Write, PutC and PutS store bytes at the position and
 * extend the used size through reserve. Seek, SetPos and Rewind move the position. Every
 * allocation, first or growth, takes a fresh zeroed buffer, so bytes past the used size stay zero,
 * and Write's gap filling relies on that.
 */
#include "webapi/CMemOperation.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace MemFileOperation {

namespace {
// size * count, or 0 when the product does not fit (such a request cannot be served anyway).
std::size_t byteCount(std::size_t size, std::size_t count) {
    // Dividing instead of multiplying catches the overflow before it happens. The resulting 0
    // makes Read copy nothing and makes Write refuse.
    if (count != 0 && size > std::numeric_limits<std::size_t>::max() / count) {
        return 0;
    }
    return size * count;
}
}  // namespace

CMemOperation::CMemOperation(const void* data, std::size_t length) {
    // Empty or null input, like a failed allocation below, leaves an empty stream with no buffer.
    // The first Write then allocates one through reserve.
    if (length == 0 || data == nullptr) {
        return;
    }
    m_data = static_cast<unsigned char*>(std::calloc(length, 1));
    if (m_data == nullptr) {
        return;
    }
    std::memcpy(m_data, data, length);
    m_size = length;
    m_capacity = length;
}

CMemOperation::~CMemOperation() {
    std::free(m_data);
}

int CMemOperation::Eof() const {
    return m_position >= m_size ? -1 : 0;
}

int CMemOperation::GetC() {
    unsigned char byte = 0;
    return Read(&byte, 1, 1) == 1 ? byte : -1;
}

int CMemOperation::GetPos(std::int64_t* pos) const {
    *pos = static_cast<std::int64_t>(static_cast<std::uint32_t>(m_position));
    return 0;
}

// Copies at most n - 1 bytes and stops after a line feed, which it keeps, so buf always ends with
// a terminator. With n of 1 and data left, it returns an empty string and leaves the position
// unchanged.
char* CMemOperation::GetS(char* buf, int n) {
    if (buf == nullptr || n <= 0 || m_position >= m_size) {
        return nullptr;
    }
    int stored = 0;
    while (stored < n - 1 && m_position < m_size) {
        const char byte = static_cast<char>(m_data[m_position++]);
        buf[stored++] = byte;
        if (byte == '\n') {
            break;
        }
    }
    buf[stored] = '\0';
    return buf;
}

bool CMemOperation::Open() {
    m_position = 0;
    return true;
}

int CMemOperation::PutC(int c) {
    const unsigned char byte = static_cast<unsigned char>(c);
    return Write(&byte, 1, 1) == 1 ? byte : -1;
}

int CMemOperation::PutS(const char* text) {
    const std::size_t length = std::strlen(text);
    return Write(text, 1, length) == length ? 0 : -1;
}

std::size_t CMemOperation::Read(void* buf, std::size_t size, std::size_t count) {
    if (buf == nullptr || m_position >= m_size) {
        return 0;
    }
    // The count returned is in bytes. Asking for 10 one-byte items at position 6 of an 8-byte
    // stream copies 2 and leaves the position at 8.
    const std::size_t n = std::min(byteCount(size, count), m_size - m_position);
    std::memcpy(buf, m_data + m_position, n);
    m_position += n;
    return n;
}

int CMemOperation::Seek(long offset, int origin) {
    std::size_t base = 0;
    switch (origin) {
        case 0:
            base = 0;
            break;
        case 1:
            base = m_position;
            break;
        case 2:
            base = m_size;
            break;
        default:
            return -1;
    }
    // Negating offset + 1 rather than offset keeps the most negative long from overflowing. For
    // example, offset -3 from base 5 gives back 3 and position 2, while from base 2 the same
    // offset is refused.
    if (offset < 0) {
        // Only a step back to before the start is refused; reaching the start exactly is fine.
        const std::size_t back = static_cast<std::size_t>(-(offset + 1)) + 1;
        if (back > base) {
            if (origin == 2) {
                m_position = 0;
            }
            return -1;
        }
        m_position = base - back;
        return 0;
    }
    m_position = base + static_cast<std::size_t>(offset);
    return 0;
}

int CMemOperation::SetPos(const std::int64_t* pos) {
    m_position = static_cast<std::uint32_t>(*pos);
    return 0;
}

long CMemOperation::Tell() const {
    return static_cast<long>(m_position);
}

std::size_t CMemOperation::Write(const void* buf, std::size_t size, std::size_t count) {
    const std::size_t n = byteCount(size, count);
    if (n == 0 || buf == nullptr || m_position > std::numeric_limits<std::size_t>::max() - n) {
        return 0;
    }
    // Writing past the end behaves like a file: the gap between the old end and the write reads
    // as zeros. Bytes past the used size are always zero (buffers are calloc'ed and the used size
    // never shrinks), so no explicit fill is needed.
    const std::size_t end = m_position + n;
    if (end > m_size) {
        if (!reserve(end)) {
            return 0;
        }
        m_size = end;
    }
    std::memcpy(m_data + m_position, buf, n);
    m_position = end;
    return n;
}

bool CMemOperation::reserve(std::size_t needed) {
    if (needed <= m_capacity) {
        return true;
    }
    if (m_data == nullptr) {
        const std::size_t capacity = std::max(needed, m_growStep);
        m_data = static_cast<unsigned char*>(std::calloc(capacity, 1));
        if (m_data == nullptr) {
            return false;
        }
        m_capacity = capacity;
        return true;
    }
    // With the automatic step, a 100-byte stream needing 101 bytes grows by 100 / 8 = 12 to 112
    // bytes. A 10-byte stream grows by the floor of 4.
    const std::size_t step =
        m_growStep != 0 ? m_growStep : std::clamp<std::size_t>(m_size / 8, 4, 1024);
    const std::size_t capacity = std::max(m_capacity + step, needed);
    auto* grown = static_cast<unsigned char*>(std::calloc(capacity, 1));
    if (grown == nullptr) {
        return false;
    }
    std::memcpy(grown, m_data, m_size);
    std::free(m_data);
    m_data = grown;
    m_capacity = capacity;
    return true;
}

}  // namespace MemFileOperation
