#pragma once
// IPC::Message: a Pickle with a 16-byte header (payload size, routing id, type, flags), the
// unit the viewer and the tray program exchange. Flags: bits 0-7 priority, bits 8-21 the low
// 14 bits of a process-wide sequence number (the first message of a process gets 1), bits
// 22-31 the low 10 bits of the sender's process id. Safe to build on any thread.
#include <cstdint>

#include "ipc/pickle.h"

namespace IPC {

class Message : public Pickle {
public:
    // Routing id 0 (every listener), type 0, priority 0.
    Message();
    Message(int32_t routingId, uint32_t type, int priority);
    // A read-only view of received bytes (kept alive by the caller). Empty, and reading as
    // routing id 0 and type 0, when the bytes do not hold a whole message header.
    Message(const char* data, int length);
    Message(const Message&) = default;
    Message& operator=(const Message&) = default;
    ~Message() override = default;

    // A view that holds a whole 16-byte header and a payload as long as it says.
    bool IsValid() const { return !IsEmpty() && header_size() >= int(sizeof(Header)); }
    int32_t routing_id() const { return IsValid() ? HeaderAs<Header>()->routing : 0; }
    uint32_t type() const { return IsValid() ? HeaderAs<Header>()->type : 0; }
    uint32_t flags() const { return IsValid() ? HeaderAs<Header>()->flags : 0; }
    int priority() const { return int(flags() & 0xFF); }
    uint32_t sequence_bits() const { return (flags() >> 8) & 0x3FFF; }
    uint32_t pid_bits() const { return flags() >> 22; }

    static constexpr int kHeaderSize = 16;

private:
    struct Header : Pickle::Header {
        int32_t routing;
        uint32_t type;
        uint32_t flags;
    };
    static_assert(sizeof(Header) == kHeaderSize);
};

}  // namespace IPC
