#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

/// Text assembled in a fixed area that the caller owns, without the heap and without locale or
/// stdio, so that it can be used in a signal handler. When the area would overflow, the text is
/// cut after its last complete line and "(truncated)" is appended; later appends are dropped.
/// Not thread-safe; one writer at a time.
class FixedText {
public:
    FixedText(char* area, size_t capacity) : m_area(area), m_capacity(capacity) {}
    FixedText(const FixedText&) = delete;
    FixedText& operator=(const FixedText&) = delete;

    FixedText& text(const char* zeroTerminated) {
        size_t length = 0;
        while (zeroTerminated[length] != '\0') {
            ++length;
        }
        return text(zeroTerminated, length);
    }

    FixedText& text(const char* chars, size_t length) {
        if (m_full) {
            return *this;
        }
        if (m_size + length > m_capacity - kMarkerRoom) {
            cut();
            return *this;
        }
        for (size_t i = 0; i < length; ++i) {
            m_area[m_size++] = chars[i];
        }
        return *this;
    }

    /// Upper-case hexadecimal, zero-padded to at least `width` digits.
    FixedText& hex(uint64_t value, int width) {
        char digits[16];
        int count = 0;
        do {
            digits[count++] = "0123456789ABCDEF"[value & 0xF];
            value >>= 4;
        } while (value != 0 && count < 16);
        return reversed(digits, count, width);
    }

    /// Decimal, zero-padded to at least `width` digits.
    FixedText& dec(int64_t value, int width = 1) {
        if (value < 0) {
            text("-", 1);
        }
        uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : value;
        char digits[20];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        return reversed(digits, count, width);
    }

    const char* data() const { return m_area; }
    size_t size() const { return m_size; }

private:
    static constexpr char kMarker[] = "(truncated)\r\n";
    static constexpr size_t kMarkerRoom = sizeof(kMarker);

    FixedText& reversed(const char* digits, int count, int width) {
        char out[24];
        int length = 0;
        for (int pad = width - count; pad > 0 && length + count < 24; --pad) {
            out[length++] = '0';
        }
        while (count > 0) {
            out[length++] = digits[--count];
        }
        return text(out, static_cast<size_t>(length));
    }

    void cut() {
        while (m_size > 0 && m_area[m_size - 1] != '\n') {
            --m_size;
        }
        for (size_t i = 0; i + 1 < sizeof(kMarker); ++i) {
            m_area[m_size++] = kMarker[i];
        }
        m_full = true;
    }

    char* m_area;
    size_t m_capacity;
    size_t m_size = 0;
    bool m_full = false;
};

}  // namespace platform
