#pragma once
// Pickle: a growable byte buffer that starts with a header whose first 32-bit field is the
// payload size, followed by items each starting at a multiple of 4 and padded with zeros.
// A Pickle either owns its buffer (writable) or is a read-only view of received bytes, which
// the caller keeps alive for as long as the view. Not thread-safe; copy it to hand it on.
#include <cstddef>
#include <cstdint>
#include <string>

class Pickle {
public:
    // Writable, empty; the header size is rounded up to a multiple of 4. Capacity starts at 64.
    explicit Pickle(int headerSize = 4);
    // A read-only view of `length` bytes. The view is empty (no buffer) when the bytes cannot
    // hold a header: length < 4, or the payload size read from them leaves a header size that
    // is negative, larger than the length or not a multiple of 4.
    Pickle(const char* data, int length);
    // Copies are always owned and writable, whatever the source was.
    Pickle(const Pickle& other);
    Pickle& operator=(const Pickle& other);
    virtual ~Pickle();

    // Header plus payload; 0 for an empty view.
    int size() const { return m_header ? m_headerSize + int(payload_size()) : 0; }
    const char* data() const { return reinterpret_cast<const char*>(m_header); }
    bool IsEmpty() const { return m_header == nullptr; }
    uint32_t payload_size() const { return m_header ? m_header->payload_size : 0; }
    const char* payload() const { return data() ? data() + m_headerSize : nullptr; }
    int header_size() const { return m_headerSize; }
    // -1 for a borrowed view.
    int capacity() const { return m_capacity; }

    // Appends an item; false (and nothing written) for a read-only view or when memory runs out.
    bool WriteBytes(const void* bytes, int length);
    bool WriteInt(int32_t value) { return WriteBytes(&value, sizeof value); }
    // A 32-bit byte count, then the bytes.
    bool WriteString(const std::string& value);

    // Read the next item from the read position; false, with the position kept, when the
    // payload holds no whole item of that kind there.
    bool ReadBytes(const char** bytes, int length);
    bool ReadInt(int32_t* value);
    bool ReadString(std::string* value);
    void RewindReading() { m_readPosition = 0; }

protected:
    struct Header {
        uint32_t payload_size;
    };
    // The header, for derived classes that lay their own fields over it; null for an empty view.
    template <typename T>
    T* HeaderAs() { return reinterpret_cast<T*>(m_header); }
    template <typename T>
    const T* HeaderAs() const { return reinterpret_cast<const T*>(m_header); }

private:
    bool Resize(size_t capacity);
    void CopyFrom(const Pickle& other);

    Header* m_header = nullptr;
    int m_headerSize = 0;
    int m_capacity = 0;  // -1 while borrowed
    int m_readPosition = 0;
};
