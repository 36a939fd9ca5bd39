/*
 * Lets MCU rows of a one-scan Huffman sequential JPEG without restart markers be decoded apart
 * from the rows before them. The headers are parsed into Huffman tables and a component layout,
 * from which Create builds lookup decoders. Run then walks the scan once on one thread, noting for
 * each row its first bit, the byte holding it and the DC predictors, and publishes these entries
 * under a mutex. WriteRows waits for the entries it needs and copies the rows' bits into a stream
 * of their own, led by a made-up row that brings a decoder's predictors from zero to the noted
 * values.
 */
#include "platform/imaging/jpeg_entropy_index.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace imaging {

namespace {

constexpr int kEoi = 0xD9;

bool IsRestart(int marker) { return marker >= 0xD0 && marker <= 0xD7; }

// One DHT segment can hold several tables, each a class/id byte, 16 counts and then the symbols,
// so `payload` is counted down table by table and must end at exactly zero. A table of 12 symbols
// takes 17 + 12 = 29 bytes. A later table with the same class and id replaces the earlier one.
bool ReadTables(StreamReader& reader, int payload, JpegScanHeaders& h) {
    while (payload > 0) {
        std::uint8_t head[17];
        if (payload < 17 || !reader.Read(head, 17)) return false;
        const int tableClass = head[0] >> 4, id = head[0] & 15;
        if (tableClass > 1 || id > 3) return false;
        JpegHuffmanTable& t = tableClass == 0 ? h.dc[id] : h.ac[id];
        int total = 0;
        t.counts[0] = 0;
        for (int l = 1; l <= 16; ++l) total += t.counts[std::size_t(l)] = head[l];
        // Checked before the symbols are read, so that the counts cannot carry the read past the
        // segment's end.
        if (total > 256 || payload < 17 + total) return false;
        t.symbols.resize(std::size_t(total));
        if (total > 0 && !reader.Read(t.symbols.data(), std::size_t(total))) return false;
        t.defined = true;
        payload -= 17 + total;
    }
    return payload == 0;
}

}  // namespace

// Walks the segments up to the first SOS and returns true with `h.scanData` set to the first
// entropy-coded byte. `h` must come in fresh: a frame marker already set is refused, and hMax and
// vMax only grow from the values they hold.
bool ReadJpegScanHeaders(const FileRange& range, JpegScanHeaders& h) {
    StreamReader reader(range);
    std::uint8_t soi[2];
    if (!reader.Read(soi, 2) || soi[0] != 0xFF || soi[1] != 0xD8) return false;
    for (;;) {
        std::uint8_t byte = 0;
        if (!reader.Read(&byte, 1) || byte != 0xFF) return false;
        int marker = 0xFF;
        // Extra 0xFF fill bytes may stand before a marker code.
        while (marker == 0xFF) {
            if (!reader.Read(&byte, 1)) return false;
            marker = byte;
        }
        std::uint8_t lengthBytes[2];
        if (marker == 0x00 || marker == 0x01 || marker == 0xD8 || marker == kEoi || IsRestart(marker) ||
            !reader.Read(lengthBytes, 2))
            return false;
        // The length field counts its own two bytes: a restart interval segment of length 4 has a
        // payload of 2.
        const int payload = ReadBE16(lengthBytes) - 2;
        if (payload < 0) return false;
        const std::size_t at = std::size_t(reader.Position());
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8) {
            // Huffman sequential only: progressive, lossless, hierarchical and arithmetic coding
            // (and DAC, 0xCC) keep the ordinary pass.
            if ((marker != 0xC0 && marker != 0xC1) || h.frameMarker) return false;
            std::uint8_t sof[6 + 3 * 4];
            if (payload < 6 || !reader.Read(sof, 6) || sof[0] != 8) return false;
            h.frameMarker = marker;
            // The precision byte comes first in the payload, so the two height bytes start one
            // further on.
            h.heightAt = at + 1;
            h.height = ReadBE16(sof + 1);
            h.width = ReadBE16(sof + 3);
            h.components = sof[5];
            if (h.width == 0 || h.height == 0 || h.components < 1 || h.components > 4 ||
                payload != 6 + 3 * h.components || !reader.Read(sof + 6, std::size_t(3 * h.components)))
                return false;
            for (int i = 0; i < h.components; ++i) {
                JpegScanHeaders::Component& c = h.frame[i];
                c.id = sof[6 + 3 * i];
                c.h = sof[7 + 3 * i] >> 4;
                c.v = sof[7 + 3 * i] & 15;
                if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4) return false;
                h.hMax = std::max(h.hMax, c.h);
                h.vMax = std::max(h.vMax, c.v);
            }
        } else if (marker == 0xC4) {
            if (!ReadTables(reader, payload, h)) return false;
        } else if (marker == 0xDD) {
            std::uint8_t ri[2];
            if (payload != 2 || !reader.Read(ri, 2)) return false;
            h.interval = ReadBE16(ri);
        } else if (marker == 0xDA) {
            std::uint8_t sos[1 + 2 * 4 + 3];
            if (!h.frameMarker || payload < 1 || !reader.Read(sos, 1)) return false;
            const int ns = sos[0];
            // Only a scan that interleaves every component of the frame is taken; with three
            // components its payload is 1 + 6 + 3 = 10 bytes.
            if (ns != h.components || payload != 1 + 2 * ns + 3 || !reader.Read(sos + 1, std::size_t(2 * ns + 3)))
                return false;
            h.scanComponents = ns;
            for (int i = 0; i < ns; ++i) {
                int found = -1;
                for (int c = 0; c < h.components; ++c)
                    if (h.frame[c].id == sos[1 + 2 * i]) found = c;
                if (found < 0) return false;
                // The scan may list the components in another order than the frame; `scanOrder`
                // maps the scan's position to the frame's index.
                h.scanOrder[i] = found;
                h.frame[found].dcTable = sos[2 + 2 * i] >> 4;
                h.frame[found].acTable = sos[2 + 2 * i] & 15;
                if (h.frame[found].dcTable > 3 || h.frame[found].acTable > 3) return false;
            }
            const std::uint8_t* tail = sos + 1 + 2 * ns;
            // The scan must carry all coefficients, 0 to 63, at full precision, without successive
            // approximation.
            h.sequential = tail[0] == 0 && tail[1] == 63 && tail[2] == 0;
            h.scanData = at + std::size_t(payload);
            return h.sequential;
        } else if (!reader.Skip(std::uint64_t(payload))) {
            return false;
        }
    }
}

namespace {

// Huffman decoding: codes of up to kLookBits bits straight from a table, longer ones the
// canonical way.
constexpr int kLookBits = 12;

// For AC codes, several whole coefficients at once: the codes and extra bits that fit in
// kLookBits give the bits to skip, the coefficients passed (run + 1 each) and whether an end
// of block closes them.
constexpr std::uint16_t kEndOfBlock = 0x8000;
// The bit count is at most kLookBits (12) and so fits below this shift. A 4-bit code with run 1
// and 2 extra bits, then a 4-bit end of block, gives 10 bits and 2 passed: 10 | (2 << 5) | 0x8000
// = 0x804A.
constexpr int kPassedShift = 5;

// Lookup form of one Huffman table. It keeps a pointer to the table it was built from, which has
// to outlive it, because codes longer than kLookBits still fetch their symbol there.
struct Decoder {
    std::vector<std::uint16_t> look;  // (length << 8) | symbol; 0: longer code
    std::vector<std::uint16_t> fast;  // AC: bits | (passed << kPassedShift) | kEndOfBlock; 0: use `look`
    std::vector<std::int32_t> dcFast;  // DC: (difference << 8) | bits, code and extra bits in one; 0: use `look`
    // Largest code of each length, -1 where a length has none.
    std::array<std::int32_t, 18> maxCode{};
    // Added to a code of the given length, gives its index in the table's symbols.
    std::array<std::int32_t, 17> offset{};
    const JpegHuffmanTable* table = nullptr;

    // Numbers the codes canonically: counting up within a length, doubling on the way to the next.
    // With one code of 2 bits and five of 3, the 3-bit codes are 2 to 6 and their offset is 1 - 2
    // = -1, so code 2 is symbol 1. False for an undefined table or one with too many codes for a
    // length.
    bool Build(const JpegHuffmanTable& t) {
        if (!t.defined) return false;
        table = &t;
        look.assign(std::size_t(1) << kLookBits, 0);
        std::int32_t code = 0;
        int k = 0;
        for (int l = 1; l <= 16; ++l) {
            offset[std::size_t(l)] = k - code;
            for (int i = 0; i < t.counts[std::size_t(l)]; ++i, ++k, ++code) {
                if (code >= (1 << l)) return false;  // more codes than the length allows
                if (l <= kLookBits) {
                    // A short code owns every entry that begins with it: the 3-bit code 2 fills
                    // the 512 entries from 1024 to 1535. As the length is at least 1, a filled
                    // entry is never 0.
                    const int shift = kLookBits - l;
                    for (int fill = 0; fill < (1 << shift); ++fill)
                        look[std::size_t((code << shift) | fill)] = std::uint16_t((l << 8) | t.symbols[std::size_t(k)]);
                }
            }
            maxCode[std::size_t(l)] = t.counts[std::size_t(l)] ? code - 1 : -1;
            code <<= 1;
        }
        maxCode[17] = INT32_MAX;
        fast.assign(look.size(), 0);
        const std::uint32_t mask = (1u << kLookBits) - 1;
        for (std::uint32_t i = 0; i <= mask; ++i) {
            int used = 0, passed = 0;
            bool end = false;
            while (!end) {
                // The shift brings in zeros for bits beyond the window; an entry found with their
                // help needs more bits than are left and is dropped by the length check below.
                const std::uint16_t e = look[(i << used) & mask];
                const int length = e >> 8, rs = e & 0xFF, r = rs >> 4, bits = rs & 15;
                if (!e || used + length + bits > kLookBits) break;
                if (bits == 0 && r != 0 && r != 15) break;  // not a baseline code: the slow path says so
                used += length + bits;
                if (bits == 0 && r == 0) end = true;
                else passed += bits == 0 ? 16 : r + 1;
            }
            if (used > 0) fast[i] = std::uint16_t(used | (passed << kPassedShift) | (end ? kEndOfBlock : 0));
        }
        dcFast.assign(look.size(), 0);
        for (std::uint32_t i = 0; i <= mask; ++i) {
            const std::uint16_t e = look[i];
            const int length = e >> 8, category = e & 0xFF;
            if (!e || category > 11 || length + category > kLookBits) continue;
            // The extra bits directly follow the code in the window. For the code 011 with
            // category 2 and extra bits 01, the value 1 is below 2, so the difference is 1 - 4 + 1
            // = -2 and the entry holds -2 and 5 bits.
            const std::uint32_t extra = category ? (i >> (kLookBits - length - category)) & ((1u << category) - 1) : 0;
            const int difference = category == 0 ? 0
                                   : extra < (1u << (category - 1)) ? int(extra) - (1 << category) + 1
                                                                    : int(extra);
            dcFast[i] = std::int32_t(std::uint32_t(difference) << 8) | (length + category);
        }
        return true;
    }
};

// Reads the data bits of a scan, taking out the zero byte stuffed after each 0xFF. At a marker
// the data ends: zero bits are fed from there, and counted.
class BitReader {
public:
    BitReader(const std::uint8_t* data, std::size_t pos, std::size_t end) : m_data(data), m_pos(pos), m_end(end) {}

    // Keeps at least 57 bits ready.
    __attribute__((always_inline)) void Refill() {
        // Eight bytes without 0xFF at once.
        if (m_bits <= 56 && !m_marker && m_pos + 8 <= m_end) {
            // The test finds a zero byte in the inverted word, that is, a 0xFF in the data. Such a
            // word is left to the loop below, which can tell a stuffed byte from a marker.
            std::uint64_t w;
            std::memcpy(&w, m_data + m_pos, 8);
            const std::uint64_t inverted = ~w;
            if (((inverted - 0x0101010101010101ull) & ~inverted & 0x8080808080808080ull) == 0) {
                // Takes as many whole bytes as fit: with 20 bits held that is 5, which land right
                // below those 20 and make 60.
                const int n = (64 - m_bits) >> 3;
                w = __builtin_bswap64(w);
                m_acc |= (w >> (64 - 8 * n)) << (64 - m_bits - 8 * n);
                for (int i = 0; i < n; ++i) m_where[(m_fed + std::uint64_t(i)) & 15] = m_pos + std::size_t(i);
                m_bits += 8 * n;
                m_fed += std::uint64_t(n);
                m_pos += std::size_t(n);
            }
        }
        while (m_bits <= 56) {
            std::uint8_t b = 0;
            if (m_marker || m_pos >= m_end) {
                // Running off the end of the bytes counts as a marker too, but leaves `m_markerAt`
                // at SIZE_MAX, by which Pass tells the two apart.
                m_marker = true;
                ++m_padding;
            } else if (m_data[m_pos] == 0xFF) {
                if (m_pos + 1 < m_end && m_data[m_pos + 1] == 0x00) {
                    // The 0xFF and its stuffed zero are fed as one data byte, located at the 0xFF,
                    // so a reader started at that offset sees the pair again.
                    m_where[m_fed & 15] = m_pos;
                    b = 0xFF;
                    m_pos += 2;
                } else {
                    m_marker = true;
                    m_markerAt = m_pos;
                    ++m_padding;
                }
            } else {
                m_where[m_fed & 15] = m_pos;
                b = m_data[m_pos++];
            }
            m_acc |= std::uint64_t(b) << (56 - m_bits);
            m_bits += 8;
            ++m_fed;
        }
    }
    // `n` must be 1 to 32 and no more than the bits held: a count of 0 would shift by the full 64
    // bits, which is why Get handles it first.
    std::uint32_t Peek(int n) const { return std::uint32_t(m_acc >> (64 - n)); }
    void Skip(int n) {
        m_acc <<= n;
        m_bits -= n;
    }
    std::uint32_t Get(int n) {
        if (n == 0) return 0;
        const std::uint32_t v = Peek(n);
        Skip(n);
        return v;
    }
    int Bits() const { return m_bits; }
    // Data bits taken so far, and the file offset of the byte holding the next one.
    std::uint64_t Taken() const { return m_fed * 8 - std::uint64_t(m_bits); }
    // Valid after a Refill, while the next bit is a data bit; padding records no offset. With 8
    // bytes fed and 20 bits held, 44 bits are taken and the next is in byte 5.
    std::size_t OffsetOfNext() const { return m_where[(Taken() >> 3) & 15]; }
    // Whether any bit taken so far was made up past the end of the data.
    bool RanOut() const { return Taken() > (m_fed - m_padding) * 8; }
    bool AtMarker() const { return m_marker; }
    std::size_t MarkerAt() const { return m_markerAt; }

private:
    const std::uint8_t* m_data;
    std::size_t m_pos;
    std::size_t m_end;
    // Left-aligned: the next bit is the topmost, and the bits below those held are zero, so that
    // new bytes can be ORed in.
    std::uint64_t m_acc = 0;
    int m_bits = 0;
    std::uint64_t m_fed = 0;      // bytes fed, padding included
    std::uint64_t m_padding = 0;  // zero bytes fed past the data
    bool m_marker = false;
    std::size_t m_markerAt = SIZE_MAX;
    // A ring indexed by the count of bytes fed. At most 8 bytes are waiting in `m_acc`, so 16
    // slots still hold the offset of the next one.
    std::size_t m_where[16] = {};  // offsets of the last data bytes fed
};

// Calls visit(symbol, code, length) for the table's codes in canonical order.
template <typename Visit>
void ForEachCode(const JpegHuffmanTable& t, Visit&& visit) {
    // The same numbering as in Decoder::Build.
    std::uint32_t code = 0;
    std::size_t k = 0;
    for (int l = 1; l <= 16; ++l, code <<= 1)
        for (int n = 0; n < t.counts[std::size_t(l)] && k < t.symbols.size(); ++n, ++k, ++code)
            visit(t.symbols[k], std::uint16_t(code), l);
}

// The caller must have at least 16 bits ready, the longest code. On false nothing has been
// consumed.
inline bool DecodeSymbol(BitReader& in, const Decoder& d, int& symbol) {
    const std::uint16_t e = d.look[in.Peek(kLookBits)];
    if (e) {
        in.Skip(e >> 8);
        symbol = e & 0xFF;
        return true;
    }
    // No code of up to kLookBits bits matched. In canonical order the leading bits of a longer
    // code are above the largest code of each shorter length, so the first length that passes the
    // test is the right one.
    for (int l = kLookBits + 1; l <= 16; ++l) {
        const std::int32_t code = std::int32_t(in.Peek(l));
        if (code <= d.maxCode[std::size_t(l)]) {
            in.Skip(l);
            symbol = d.table->symbols[std::size_t(code + d.offset[std::size_t(l)])];
            return true;
        }
    }
    return false;  // not a code of the table: a damaged file, left to the ordinary pass
}

// JPEG's signed values: a leading zero bit means negative. With 3 bits, 101 is 5 and 010 is 2 - 8
// + 1 = -5.
int Extend(std::uint32_t bits, int n) { return n == 0 ? 0 : (bits < (1u << (n - 1)) ? int(bits) - (1 << n) + 1 : int(bits)); }

}  // namespace

// Writes data bits, stuffing a zero byte after each 0xFF.
class JpegBitWriter {
public:
    explicit JpegBitWriter(std::vector<std::uint8_t>& out) : m_out(out) {}
    void Put(std::uint32_t bits, int n) {
        if (n == 0) return;
        m_acc = (m_acc << n) | (bits & ((std::uint64_t(1) << n) - 1));
        m_bits += n;
        while (m_bits >= 8) {
            // Bits already written stay in the upper part of `m_acc`; the narrowing to a byte
            // drops them.
            const std::uint8_t b = std::uint8_t(m_acc >> (m_bits - 8));
            m_out.push_back(b);
            if (b == 0xFF) m_out.push_back(0x00);
            m_bits -= 8;
        }
    }
    // Pads the last byte with one bits, as encoders do.
    void Finish() {
        // Fewer than 8 bits can be pending here; with 3 left, five ones are added. Put also stuffs
        // the byte should it come out as 0xFF.
        if (m_bits > 0) Put(0xFF, 8 - m_bits);
    }

private:
    std::vector<std::uint8_t>& m_out;
    std::uint64_t m_acc = 0;
    int m_bits = 0;
};

// Indexed by position in the scan, not by table id; components sharing a table each get their own
// decoder.
struct JpegEntropyIndex::Tables {
    Decoder dc[4];
    Decoder ac[4];
    int blocks[4] = {1, 1, 1, 1};  // blocks of each scan component in an MCU
};

JpegEntropyIndex::JpegEntropyIndex(const std::vector<std::uint8_t>& bytes, const JpegScanHeaders& headers)
    : m_bytes(bytes), m_headers(headers), m_tables(std::make_unique<Tables>()) {}

JpegEntropyIndex::~JpegEntropyIndex() = default;

// Returns nullptr for a scan Pass cannot follow: it reads one unbroken run of bits and carries the
// predictors through, without looking for restart markers.
std::shared_ptr<JpegEntropyIndex> JpegEntropyIndex::Create(const std::vector<std::uint8_t>& bytes,
                                                           const JpegScanHeaders& headers) {
    if (headers.interval != 0 || !headers.sequential || headers.scanComponents != headers.components ||
        headers.scanData >= bytes.size() || headers.McuRows() < 1)
        return nullptr;
    std::shared_ptr<JpegEntropyIndex> index(new JpegEntropyIndex(bytes, headers));
    const JpegScanHeaders& h = index->m_headers;  // the decoders refer to its tables
    Tables& t = *index->m_tables;
    for (int i = 0; i < h.scanComponents; ++i) {
        const JpegScanHeaders::Component& c = h.frame[h.scanOrder[i]];
        if (!t.dc[i].Build(h.dc[c.dcTable]) || !t.ac[i].Build(h.ac[c.acTable])) return nullptr;
        // In a scan of one component an MCU is a single block, whatever the sampling factors say.
        if (h.scanComponents > 1) t.blocks[i] = c.h * c.v;
        // The codes the made-up row writes: every DC category and the end of block (the first
        // code of a symbol listed twice, as decoders find it).
        std::array<Code, 16>& dcCodes = index->m_dcCodes[std::size_t(i)];
        ForEachCode(h.dc[c.dcTable], [&](int symbol, std::uint16_t code, int length) {
            if (symbol < 16 && !dcCodes[std::size_t(symbol)].length)
                dcCodes[std::size_t(symbol)] = {code, std::uint8_t(length)};
        });
        Code& eob = index->m_eob[std::size_t(i)];
        ForEachCode(h.ac[c.acTable], [&](int symbol, std::uint16_t code, int length) {
            if (symbol == 0x00 && !eob.length) eob = {code, std::uint8_t(length)};
        });
        // WriteMadeUpRow cannot do without these two: each of its blocks closes with an end of
        // block, and once the predictor is reached the remaining blocks write DC category 0.
        if (!index->m_eob[std::size_t(i)].length || !index->m_dcCodes[std::size_t(i)][0].length) return nullptr;
    }
    // One entry more than there are rows: the last one marks where the final row ends.
    index->m_rows.resize(std::size_t(h.McuRows()) + 1);
    return index;
}

// Does the pass on the calling thread. A second call returns at once, without waiting for the
// first to finish.
void JpegEntropyIndex::Run() {
    if (m_started.exchange(true)) return;  // another reader's pass is under way or done
    const bool ok = Pass();
    // Taken only after the pass, because Publish locks the same mutex.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ended = true;
    if (!ok) m_failed = true;
    m_changed.notify_all();
}

// Pass looks at the flag once per MCU row and then fails, so waiting readers get false.
void JpegEntropyIndex::Cancel() { m_cancelled.store(true, std::memory_order_relaxed); }

// Blocks until `count` entries are published or the pass has ended, so some thread has to call Run
// or the wait does not end. After a failure the answer is false even for entries published
// earlier.
bool JpegEntropyIndex::WaitForRows(int count) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_failed && !m_ended && m_published < count) {
        // Registered again on each turn, because Publish clears the mark whenever it wakes the
        // waiters.
        m_wanted = std::min(m_wanted, count);
        m_changed.wait(lock);
    }
    return !m_failed && m_published >= count;
}

// Entries are written without the lock. Taking it here makes those below `count` visible to a
// reader that sees the new count, and Pass does not touch them again.
void JpegEntropyIndex::Publish(int count) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_published = count;
    // Waiters are woken only once the first of them can go on.
    if (count >= m_wanted) {
        m_wanted = INT32_MAX;
        m_changed.notify_all();
    }
}

// Decodes DC differences for the predictors and merely steps over AC values. True only if every
// row was read from real data and EOI follows the scan.
bool JpegEntropyIndex::Pass() {
    const JpegScanHeaders& h = m_headers;
    const Tables& t = *m_tables;
    const int mcusPerRow = h.McusPerRow(), rows = h.McuRows();
    BitReader in(m_bytes.data(), h.scanData, m_bytes.size());
    std::array<int, 4> pred{};
    for (int row = 0; row < rows; ++row) {
        if (m_cancelled.load(std::memory_order_relaxed)) return false;
        // Needed before the entry is noted: the next byte must have been fed for its offset to be
        // known.
        in.Refill();
        m_rows[std::size_t(row)] = {in.Taken(), in.OffsetOfNext(), pred};
        // A row is published once the next one's start is known.
        if (row > 0) Publish(row);
        for (int m = 0; m < mcusPerRow; ++m) {
            for (int i = 0; i < h.scanComponents; ++i) {
                const Decoder& ac = t.ac[i];
                for (int b = 0; b < t.blocks[i]; ++b) {
                    // 32 bits cover the longest DC code with its extra bits (16 + 11) as well as
                    // the longest AC one (16 + 15).
                    if (in.Bits() < 32) in.Refill();
                    if (const std::int32_t d = t.dc[i].dcFast[in.Peek(kLookBits)]) {
                        in.Skip(d & 0xFF);
                        pred[std::size_t(i)] += d >> 8;
                    } else {
                        int s = 0;
                        if (!DecodeSymbol(in, t.dc[i], s) || s > 11) return false;
                        pred[std::size_t(i)] += Extend(in.Get(s), s);
                    }
                    // The AC codes, skipped as libjpeg reads them: a run past the last
                    // coefficient ends the block the same way.
                    for (int k = 1; k < 64;) {
                        if (in.Bits() < 32) in.Refill();
                        const std::uint16_t f = ac.fast[in.Peek(kLookBits)];
                        const int passed = (f >> kPassedShift) & 127;
                        // Only while every code of the group still starts inside the block.
                        if (f && k + passed + ((f & kEndOfBlock) ? 1 : 0) <= 64) {
                            // At k = 60 a group passing 4 coefficients is taken whole, but not if
                            // it also holds an end of block: the block is then full at 64, and
                            // those bits already belong to the next block. Such a group is taken
                            // code by code below.
                            in.Skip(f & 31);
                            if (f & kEndOfBlock) break;
                            k += passed;
                            continue;
                        }
                        int rs = 0;
                        if (!DecodeSymbol(in, ac, rs)) return false;
                        const int r = rs >> 4, bits = rs & 15;
                        if (bits) {
                            k += r + 1;
                            in.Skip(bits);
                        } else {
                            // Size 0 with run 15 stands for sixteen zeros; with any other run it
                            // ends the block.
                            if (r != 15) break;
                            k += 16;
                        }
                    }
                }
            }
        }
        // Zeros fed past a marker can decode as valid codes, so a cut scan shows only in this
        // count.
        if (in.RanOut()) return false;
    }
    in.Refill();
    if (in.RanOut()) return false;
    // The closing entry serves WriteRows only as an end, for which just its bit position is used.
    m_rows[std::size_t(rows)] = {in.Taken(), in.OffsetOfNext(), pred};
    // What follows the last MCU is padding, then EOI.
    const std::uint64_t left = (in.Taken() + 7) / 8 * 8 - in.Taken();
    // With 1003 bits taken, 1008 - 1003 = 5 bits remain in the byte and must read 31, all ones.
    if (left && in.Peek(int(left)) != (1u << left) - 1) return false;
    while (!in.AtMarker()) {
        in.Skip(8);
        in.Refill();
    }
    const std::size_t end = in.MarkerAt();
    // Fails when the bytes end without a marker, and when the marker is another one than EOI, such
    // as that of a further scan.
    if (end == SIZE_MAX || end + 1 >= m_bytes.size() || m_bytes[end + 1] != kEoi) return false;
    Publish(rows + 1);
    return true;
}

// Writes one MCU row whose DC differences add up to the predictors in `at`, starting from zero,
// with all AC coefficients zero. False when they cannot be reached; `out` may then hold part of
// the row.
bool JpegEntropyIndex::WriteMadeUpRow(const EntryPoint& at, JpegBitWriter& out) const {
    const JpegScanHeaders& h = m_headers;
    int blocks[4] = {1, 1, 1, 1};
    for (int i = 0; i < h.scanComponents; ++i)
        if (h.scanComponents > 1) blocks[i] = h.frame[h.scanOrder[i]].h * h.frame[h.scanOrder[i]].v;
    std::array<int, 4> dc{};
    for (int m = 0; m < h.McusPerRow(); ++m) {
        for (int i = 0; i < h.scanComponents; ++i) {
            for (int b = 0; b < blocks[i]; ++b) {
                // A step towards the predictor in the largest category the table has for it.
                const int left = at.dc[std::size_t(i)] - dc[std::size_t(i)];
                const int magnitude = std::abs(left);
                int category = 0;
                for (int c = 11; c >= 1 && category == 0; --c)
                    if (m_dcCodes[std::size_t(i)][std::size_t(c)].length && (1 << (c - 1)) <= magnitude) category = c;
                if (magnitude > 0 && category == 0) return false;
                // For 300 to go, category 9 (256 to 511) covers it in one block. If the table
                // lacks codes for 9 and above, category 8 gives 255 and the next block takes the
                // remaining 45.
                const int step = std::min(magnitude, (1 << category) - 1);
                const int diff = left < 0 ? -step : step;
                const Code code = m_dcCodes[std::size_t(i)][std::size_t(category)];
                out.Put(code.bits, code.length);
                // The reverse of Extend: -5 in category 3 is written as -5 + 8 - 1 = 2, bits 010.
                out.Put(std::uint32_t(diff < 0 ? diff + (1 << category) - 1 : diff), category);
                dc[std::size_t(i)] += diff;
                out.Put(m_eob[std::size_t(i)].bits, m_eob[std::size_t(i)].length);
            }
        }
    }
    // A narrow row may have too few blocks to get there with the categories its table offers.
    return dc == at.dc;
}

// Appends MCU rows `from` up to but not including `to` as entropy-coded data, without headers or
// an end marker. On false, `out` may already hold some bytes.
bool JpegEntropyIndex::WriteRows(int from, int to, std::vector<std::uint8_t>& out) const {
    // Entry `to` is read as the end, hence the wait for to + 1 entries.
    if (from < 0 || to <= from || std::size_t(to) >= m_rows.size() || !WaitForRows(to + 1)) return false;
    const EntryPoint& first = m_rows[std::size_t(from)];
    const EntryPoint& end = m_rows[std::size_t(to)];
    JpegBitWriter writer(out);
    // Row 0 needs no lead-in, as predictors are zero at the start of a scan.
    if (from > 0 && !WriteMadeUpRow(first, writer)) return false;
    // The rows' bits, from the byte holding the first one.
    BitReader in(m_bytes.data(), first.byte, m_bytes.size());
    in.Refill();
    // Bit positions count from the start of the scan data, which is byte-aligned, so the low three
    // bits give the place within the byte: position 1003 skips 3 bits.
    in.Skip(int(first.bit & 7));
    for (std::uint64_t left = end.bit - first.bit; left > 0;) {
        if (in.Bits() < 32) in.Refill();
        const int n = int(std::min<std::uint64_t>(left, 24));
        // The bits move to another alignment, so 0xFF bytes arise in other places; reading removes
        // the old stuffing and the writer adds its own. 24 bits at a time stay within the 32
        // ensured above.
        writer.Put(in.Get(n), n);
        left -= std::uint64_t(n);
    }
    writer.Finish();
    return !in.RanOut();
}

}  // namespace imaging
