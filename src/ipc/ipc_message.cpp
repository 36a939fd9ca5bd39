#include "ipc/ipc_message.h"

#include <atomic>

#include <unistd.h>

namespace IPC {
namespace {

std::atomic<uint32_t> g_sequence{0};

}  // namespace

Message::Message() : Message(0, 0, 0) {}

Message::Message(int32_t routingId, uint32_t type, int priority) : Pickle(kHeaderSize) {
    Header* header = HeaderAs<Header>();
    if (!header) return;
    const uint32_t sequence = g_sequence.fetch_add(1, std::memory_order_relaxed) + 1;
    header->routing = routingId;
    header->type = type;
    header->flags = (uint32_t(priority) & 0xFF) | ((sequence & 0x3FFF) << 8) | ((uint32_t(::getpid()) & 0x3FF) << 22);
}

Message::Message(const char* data, int length) : Pickle(data, length) {}

}  // namespace IPC
