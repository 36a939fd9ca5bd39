/*
 * Pins down the byte layout of messages and the rules for reading, copying and growing them. Items
 * are written through the public calls and then checked as raw 32-bit fields, so a change of
 * layout shows even if writer and reader still agree with each other. Further tables feed
 * hand-built blocks to the constructors that wrap existing bytes. Such views are read-only and
 * report capacity -1, while copies of them own their bytes and can be written.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "ipc/ipc_message.h"
#include "ipc/pickle.h"

namespace {

// Copies the four bytes out, so the offset need not be aligned. Nothing checks the range: offset +
// 4 must not exceed the size of the pickle.
uint32_t Field(const Pickle& p, int offset) {
    uint32_t v = 0;
    std::memcpy(&v, p.data() + offset, 4);
    return v;
}

// Lays the fields out in the machine's byte order. Bytes({4, 2, 3, 0, 9}) gives 20 bytes: payload
// size 4, routing id 2, type 3, the flags, and one payload integer 9.
std::vector<char> Bytes(std::initializer_list<uint32_t> fields) {
    std::vector<char> out(fields.size() * 4);
    int i = 0;
    for (uint32_t f : fields) std::memcpy(out.data() + 4 * i++, &f, 4);
    return out;
}

// One item written after another: where each lands, and the payload size afterwards.
struct LayoutCase {
    const char* name;
    std::vector<std::string> items;  // "i:N" a 32-bit int, "b:TEXT" raw bytes, "s:TEXT" a string
    uint32_t payloadSize;
    std::vector<std::pair<int, uint32_t>> fieldsAt;  // payload offset -> 32-bit value there
};

// Cuts off the two-character prefix, so "s:" writes an empty string. A failed ASSERT returns from
// this helper alone, and the size checks in the caller still run.
void WriteItem(Pickle& p, const std::string& item) {
    const std::string body = item.substr(2);
    if (item[0] == 'i') ASSERT_TRUE(p.WriteInt(std::stoi(body)));
    if (item[0] == 'b') ASSERT_TRUE(p.WriteBytes(body.data(), int(body.size())));
    if (item[0] == 's') ASSERT_TRUE(p.WriteString(body));
}

TEST(MessageLayout, ItemsArePaddedToFourAndLandWhereTheTableSays) {
    // A string is its length followed by its characters, padded to four. "open" and an int take 4
    // + 4 + 4 = 12 bytes, with the letters read as the little-endian value 0x6E65706F. "tif" fills
    // its fourth byte with zero, hence 0x00666974.
    const std::vector<LayoutCase> cases = {
        {"one byte is padded to four", {"b:x"}, 4, {{0, uint32_t('x')}}},
        {"an int after one byte starts at 4", {"b:x", "i:7"}, 8, {{0, uint32_t('x')}, {4, 7}}},
        {"three bytes, then an int", {"b:abc", "i:-1"}, 8, {{4, 0xFFFFFFFFu}}},
        {"the default-viewer string", {"s:open", "i:1"}, 12, {{0, 4}, {4, 0x6E65706Fu}, {8, 1}}},
        {"a three-letter extension", {"s:tif", "i:0"}, 12, {{0, 3}, {4, 0x00666974u}, {8, 0}}},
        {"an empty string", {"s:", "i:5"}, 8, {{0, 0}, {4, 5}}},
        {"no payload", {}, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IPC::Message m(1, 4, 2);
        for (const auto& item : c.items) WriteItem(m, item);
        EXPECT_EQ(m.payload_size(), c.payloadSize);
        EXPECT_EQ(m.size(), 16 + int(c.payloadSize));
        EXPECT_EQ(Field(m, 0), c.payloadSize);
        for (const auto& [offset, value] : c.fieldsAt) EXPECT_EQ(Field(m, 16 + offset), value) << "offset " << offset;
        // The loop condition limits this to the single-byte case, where payload bytes 1 to 3 must
        // be zero and not leftover memory.
        for (int i = 1; i < 4 && c.items.size() == 1 && c.items[0] == "b:x"; ++i)
            EXPECT_EQ(m.payload()[i], 0) << "padding byte " << i;
    }
}

TEST(MessageLayout, HeaderCarriesRoutingTypePriorityAndPidBits) {
    IPC::Message m(2, 3, 2);
    EXPECT_EQ(m.header_size(), 16);
    EXPECT_EQ(Field(m, 4), 2u);
    EXPECT_EQ(Field(m, 8), 3u);
    // The last header field packs three values: the priority in bits 0 to 7, a sequence number in
    // the next 14 bits and the low 10 bits of the process id from bit 22 up.
    EXPECT_EQ(Field(m, 12) & 0xFF, 2u);
    EXPECT_EQ(Field(m, 12) >> 22, uint32_t(::getpid()) & 0x3FF);
    const IPC::Message plain;
    EXPECT_EQ(plain.routing_id(), 0);
    EXPECT_EQ(plain.type(), 0u);
    EXPECT_EQ(plain.priority(), 0);
}

TEST(MessageLayout, MessagesBuiltInARowAreNumberedOneApart) {
    const IPC::Message a(1, 1, 2);
    const IPC::Message b(1, 1, 2);
    // The number has 14 bits, so the sum is masked as well: after 0x3FFF comes 0. No other message
    // may be built between the two.
    EXPECT_EQ(((Field(b, 12) >> 8) & 0x3FFF), (((Field(a, 12) >> 8) & 0x3FFF) + 1) & 0x3FFF);
    EXPECT_NE(a.sequence_bits(), 0u);
}

TEST(PickleView, ReadsBackWhatWasWritten) {
    IPC::Message m(1, 4, 2);
    ASSERT_TRUE(m.WriteString("jpeg"));
    ASSERT_TRUE(m.WriteInt(1));
    IPC::Message view(m.data(), m.size());
    ASSERT_TRUE(view.IsValid());
    EXPECT_EQ(view.capacity(), -1);
    EXPECT_EQ(view.routing_id(), 1);
    EXPECT_EQ(view.type(), 4u);
    std::string text;
    int32_t value = 0;
    // Reads move a position forward, so they must follow the order of the writes: the string, then
    // the integer.
    ASSERT_TRUE(view.ReadString(&text));
    ASSERT_TRUE(view.ReadInt(&value));
    EXPECT_EQ(text, "jpeg");
    EXPECT_EQ(value, 1);
    EXPECT_FALSE(view.ReadInt(&value)) << "reading past the payload";
    EXPECT_FALSE(view.WriteInt(3)) << "a view is read-only";
}

TEST(PickleView, BytesThatHoldNoHeaderGiveAnEmptyView) {
    struct Case {
        const char* name;
        std::vector<char> bytes;
        bool pickleValid;
        bool messageValid;
    };
    // The header is what remains of the block after the payload. A pickle needs at least four
    // bytes and a header that is a multiple of four; a message needs a header of at least 16. {4,
    // 2, 3, 0, 9} is 20 - 4 = 16 and passes. The 18-byte block with payload 1 leaves 17 and fails.
    // 0xFFFFFFF0 is -16 when signed, which would make the header 32 bytes in a 16-byte block.
    const std::vector<Case> cases = {
        {"nothing", {}, false, false},
        {"three bytes", {0, 0, 0}, false, false},
        {"payload larger than the block", Bytes({100, 0, 0, 0}), false, false},
        {"header not a multiple of four", [] { auto b = Bytes({1, 0, 0, 0}); b.push_back(0); b.push_back(0); return b; }(), false, false},
        {"payload size that wraps negative", Bytes({0xFFFFFFF0u, 0, 0, 0}), false, false},
        {"header of one field", Bytes({0, 0}), true, false},
        {"a whole empty message", Bytes({0, 2, 3, 0}), true, true},
        {"a message with an int", Bytes({4, 2, 3, 0, 9}), true, true},
        {"a header of twenty bytes", Bytes({0, 2, 3, 0, 0}), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Pickle p(c.bytes.data(), int(c.bytes.size()));
        EXPECT_EQ(!p.IsEmpty(), c.pickleValid);
        const IPC::Message m(c.bytes.data(), int(c.bytes.size()));
        EXPECT_EQ(m.IsValid(), c.messageValid);
        if (!m.IsValid()) {
            EXPECT_EQ(m.routing_id(), 0);
            int32_t v;
            // Reading moves the position and is therefore not const, hence the cast; on an invalid
            // message it must fail without touching any bytes.
            EXPECT_FALSE(const_cast<IPC::Message&>(m).ReadInt(&v));
        }
    }
}

TEST(PickleView, StringLengthsBeyondThePayloadAreRefused) {
    // Four characters follow the length field, so 5 is just too long. -1 must not pass as a small
    // signed number, and rounding 0x7FFFFFFF up to four would overflow a 32-bit int.
    for (const int32_t length : {5, -1, 0x7FFFFFFF}) {
        SCOPED_TRACE(length);
        const auto bytes = Bytes({8, 1, 4, 0, uint32_t(length), 0x6E65706Fu});
        IPC::Message view(bytes.data(), int(bytes.size()));
        std::string text;
        EXPECT_FALSE(view.ReadString(&text));
        int32_t first = 0;
        EXPECT_TRUE(view.ReadInt(&first)) << "a refused read keeps the position";
        EXPECT_EQ(first, length);
    }
}

TEST(PickleCopy, CopiesOwnTheirBytesWithCapacityInSixtyFourSteps) {
    IPC::Message m(1, 6, 2);
    ASSERT_TRUE(m.WriteInt(15));
    const IPC::Message view(m.data(), m.size());
    IPC::Message copy(view);
    // The message is 16 + 4 = 20 bytes, which rounds up to one step of 64.
    EXPECT_EQ(copy.capacity(), 64);
    EXPECT_NE(copy.data(), m.data());
    ASSERT_EQ(copy.size(), m.size());
    EXPECT_EQ(std::memcmp(copy.data(), m.data(), size_t(m.size())), 0);
    EXPECT_TRUE(copy.WriteInt(16)) << "a copy of a view is writable";
    EXPECT_EQ(view.payload_size(), 4u) << "the source is untouched";

    IPC::Message assigned;
    assigned = copy;
    EXPECT_EQ(assigned.type(), 6u);
    EXPECT_EQ(assigned.payload_size(), 8u);
    assigned = assigned;  // self-assignment keeps the bytes
    EXPECT_EQ(assigned.payload_size(), 8u);

    // Copying a view without a header must neither read through the null pointer nor turn the
    // result into a valid message.
    const IPC::Message emptyView(nullptr, 0);
    const IPC::Message emptyCopy(emptyView);
    EXPECT_FALSE(emptyCopy.IsValid());
}

TEST(PickleGrowth, CapacityDoublesOrFitsTheItemInSixtyFourSteps) {
    Pickle p;
    EXPECT_EQ(p.capacity(), 64);
    std::vector<int> seen;
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(p.WriteInt(i));
        if (seen.empty() || seen.back() != p.capacity()) seen.push_back(p.capacity());
    }
    // The header takes 4 bytes, so fifteen ints fill 64 and thirty-one fill 128. Forty need 164,
    // which leaves the capacity at 256.
    EXPECT_EQ(seen, (std::vector<int>{64, 128, 256}));
    const std::string big(1000, 'z');
    ASSERT_TRUE(p.WriteBytes(big.data(), int(big.size())));
    EXPECT_EQ(p.capacity(), 1216) << "needed 4 + 160 + 1000 rounded up beats twice 256";
    int32_t v = 0;
    // The first integer must still read as 0 after the buffer has grown three times, so growing
    // keeps both the earlier bytes and the read position.
    ASSERT_TRUE(p.ReadInt(&v));
    EXPECT_EQ(v, 0);
    EXPECT_EQ(p.payload_size(), 1160u);
}

}  // namespace
