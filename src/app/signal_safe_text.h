#pragma once
// Text put together inside a signal handler: appends into a buffer the caller owns, never
// allocates, never calls anything that is not async-signal-safe. Text past the end is dropped;
// the buffer always stays zero-terminated.
#include <cstddef>
#include <cstdint>

class SignalSafeText {
public:
    SignalSafeText(char* buffer, size_t size) : m_buffer(buffer), m_size(size) {
        if (m_size > 0) m_buffer[0] = '\0';
    }

    SignalSafeText& Append(const char* text) {
        while (text && *text) Put(*text++);
        return *this;
    }
    SignalSafeText& Decimal(uint64_t value) {
        char digits[20];
        int n = 0;
        do {
            digits[n++] = char('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (n > 0) Put(digits[--n]);
        return *this;
    }
    SignalSafeText& SignedDecimal(int64_t value) {
        if (value < 0) {
            Put('-');
            return Decimal(uint64_t(0) - uint64_t(value));
        }
        return Decimal(uint64_t(value));
    }
    // "0x" and 16 hexadecimal digits.
    SignalSafeText& Hex(uint64_t value) {
        Append("0x");
        for (int shift = 60; shift >= 0; shift -= 4) Put("0123456789abcdef"[(value >> shift) & 0xF]);
        return *this;
    }

    const char* Text() const { return m_buffer; }
    size_t Length() const { return m_length; }

private:
    void Put(char c) {
        if (m_length + 1 >= m_size) return;
        m_buffer[m_length++] = c;
        m_buffer[m_length] = '\0';
    }

    char* m_buffer;
    size_t m_size;
    size_t m_length = 0;
};
