/*
 * Builds and reads messages in one flat buffer: writes append at the payload's end and grow the
 * buffer through Resize, while reads move a separate position and copy nothing until a typed
 * reader does. A capacity of -1 marks borrowed bytes, which are neither grown, written by
 * WriteBytes nor freed here.
 */
#include "ipc/pickle.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr int kInitialCapacity = 64;
constexpr size_t kCapacityStep = 64;

// Rounds up to a multiple of step: 5 with step 4 gives 8 / 4 * 4 = 8, while 0 and exact multiples
// stay as they are.
constexpr size_t AlignUp(size_t n, size_t step) { return (n + step - 1) / step * step; }

}  // namespace

Pickle::Pickle(int headerSize) : m_headerSize(int(AlignUp(size_t(headerSize < 4 ? 4 : headerSize), 4))) {
    const size_t first = std::max<size_t>(kInitialCapacity, AlignUp(size_t(m_headerSize), kCapacityStep));
    // The header must start zeroed because WriteBytes takes its offset from the payload size. If
    // the allocation fails, the object stays empty and writes answer false.
    if (Resize(first)) std::memset(m_header, 0, size_t(m_headerSize));
}

Pickle::Pickle(const char* data, int length) : m_capacity(-1) {
    if (!data || length < 4) return;
    uint32_t payload = 0;
    std::memcpy(&payload, data, sizeof payload);
    // The header size is derived, not sent: 24 bytes with a payload size of 8 leave 16. Signed
    // 64-bit arithmetic turns an oversized payload into a negative result, which the next check
    // refuses.
    const int64_t headerSize = int64_t(length) - int64_t(payload);
    if (headerSize < 4 || headerSize > length || headerSize % 4 != 0) return;
    m_header = reinterpret_cast<Header*>(const_cast<char*>(data));
    m_headerSize = int(headerSize);
}

Pickle::Pickle(const Pickle& other) { CopyFrom(other); }

Pickle& Pickle::operator=(const Pickle& other) {
    if (this == &other) return *this;
    if (m_capacity != -1) std::free(m_header);
    m_header = nullptr;
    // Clearing -1 matters when this was a view, since Resize would otherwise refuse and the copy
    // would stay empty.
    m_capacity = 0;
    CopyFrom(other);
    return *this;
}

Pickle::~Pickle() {
    if (m_capacity != -1) std::free(m_header);
}

void Pickle::CopyFrom(const Pickle& other) {
    m_headerSize = other.m_headerSize;
    m_readPosition = 0;
    if (other.IsEmpty()) return;
    const size_t bytes = size_t(other.size());
    if (!Resize(AlignUp(bytes, kCapacityStep))) return;
    std::memcpy(m_header, other.m_header, bytes);
}

bool Pickle::Resize(size_t capacity) {
    if (m_capacity == -1 || capacity > size_t(std::numeric_limits<int>::max())) return false;
    void* grown = std::realloc(m_header, capacity);
    if (!grown) return false;  // the old buffer stays as it was
    m_header = static_cast<Header*>(grown);
    m_capacity = int(capacity);
    return true;
}

bool Pickle::WriteBytes(const void* bytes, int length) {
    if (!m_header || m_capacity == -1 || length < 0) return false;
    const size_t offset = AlignUp(m_header->payload_size, 4);
    const size_t padded = AlignUp(size_t(length), 4);
    const size_t needed = size_t(m_headerSize) + offset + padded;
    if (needed > size_t(std::numeric_limits<int>::max())) return false;
    if (needed > size_t(m_capacity)) {
        // Doubling keeps reallocations rare: from 64, a need of 70 gives 128, while a need of 200
        // exceeds the double and rounds up to 256.
        const size_t doubled = size_t(m_capacity) * 2;
        if (!Resize(AlignUp(doubled > needed ? doubled : needed, kCapacityStep))) return false;
    }
    // Computed only after Resize, as realloc may have moved the buffer.
    char* start = reinterpret_cast<char*>(m_header) + m_headerSize + offset;
    if (length > 0) std::memcpy(start, bytes, size_t(length));
    std::memset(start + length, 0, padded - size_t(length));
    // The padding counts: a 1-byte item makes the payload 4 bytes, and every message on the
    // wire is a whole number of 32-bit fields.
    m_header->payload_size = uint32_t(offset + padded);
    return true;
}

bool Pickle::WriteString(const std::string& value) {
    if (value.size() > size_t(std::numeric_limits<int32_t>::max())) return false;
    // Both parts or neither: a failed second write takes the length back.
    if (!m_header) return false;
    const uint32_t before = m_header->payload_size;
    if (!WriteInt(int32_t(value.size()))) return false;
    if (WriteBytes(value.data(), int(value.size()))) return true;
    m_header->payload_size = before;
    return false;
}

bool Pickle::ReadBytes(const char** bytes, int length) {
    if (!m_header || length < 0) return false;
    const uint64_t start = uint64_t(m_readPosition);
    if (start + uint64_t(length) > uint64_t(payload_size())) return false;
    *bytes = payload() + start;
    // The bounds check uses the bare length, but the position skips the padding: 5 bytes read at 4
    // leave it at 12, where the next item starts.
    m_readPosition = int(AlignUp(size_t(start) + size_t(length), 4));
    return true;
}

bool Pickle::ReadInt(int32_t* value) {
    const char* bytes = nullptr;
    if (!ReadBytes(&bytes, sizeof *value)) return false;
    std::memcpy(value, bytes, sizeof *value);
    return true;
}

bool Pickle::ReadString(std::string* value) {
    const int saved = m_readPosition;
    int32_t length = 0;
    const char* bytes = nullptr;
    if (!ReadInt(&length) || length < 0 || !ReadBytes(&bytes, length)) {
        // Puts the length back too, so a failed read can be retried as another kind.
        m_readPosition = saved;
        return false;
    }
    value->assign(bytes, size_t(length));
    return true;
}
