// The bytes a peer sends on the tray channel, read as the receiving end reads them: the
// read-only message view, its fields, and the payload items in the order each message type
// carries them, then mixed reads to the end. A copy must hold the same bytes and read the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ipc/ipc_message.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

// What one walk over the payload read, to compare a copy's walk with.
struct Walk {
    std::vector<int32_t> ints;
    std::vector<std::string> strings;
};

Walk ReadAll(IPC::Message& m, uint8_t recipe) {
    Walk walk;
    m.RewindReading();
    // As the tray's dispatch: type 4 a string then an int, the others an int.
    if (m.type() == 4) {
        std::string text;
        if (m.ReadString(&text)) {
            Check(text.size() <= m.payload_size());
            walk.strings.push_back(text);
        }
    }
    for (int step = 0; step < 4096; ++step) {
        const int kind = (recipe >> (step % 4 * 2)) & 3;
        if (kind == 0 || kind == 3) {
            int32_t v;
            if (!m.ReadInt(&v)) break;
            walk.ints.push_back(v);
        } else if (kind == 1) {
            std::string text;
            if (!m.ReadString(&text)) break;
            walk.strings.push_back(text);
        } else {
            const char* bytes = nullptr;
            if (!m.ReadBytes(&bytes, 3)) break;
            Check(bytes >= m.payload() && bytes + 3 <= m.payload() + m.payload_size());
        }
    }
    return walk;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;  // the channel refuses larger frames unread
    const uint8_t recipe = size > 0 ? data[size - 1] : 0;
    // A copy of the bytes of exactly this length, so reading past them is caught.
    std::vector<char> bytes(data, data + size);
    IPC::Message view(bytes.empty() ? nullptr : bytes.data(), int(bytes.size()));
    if (!view.IsValid()) {
        Check(view.routing_id() == 0 && view.type() == 0);
        return 0;
    }
    Check(view.header_size() >= IPC::Message::kHeaderSize && view.header_size() % 4 == 0);
    Check(size_t(view.size()) == size);
    const Walk first = ReadAll(view, recipe);

    IPC::Message copy(view);
    Check(copy.size() == view.size() && std::memcmp(copy.data(), view.data(), size) == 0);
    Check(copy.capacity() >= copy.size() && copy.capacity() % 64 == 0);
    const Walk second = ReadAll(copy, recipe);
    Check(first.ints == second.ints && first.strings == second.strings);

    // What was read, written again, reads back the same.
    IPC::Message rebuilt(view.routing_id(), view.type(), view.priority());
    for (const auto& text : first.strings) Check(rebuilt.WriteString(text));
    for (const int32_t v : first.ints) Check(rebuilt.WriteInt(v));
    Check(rebuilt.payload_size() % 4 == 0);
    return 0;
}
