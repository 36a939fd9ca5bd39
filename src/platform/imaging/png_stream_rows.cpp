#include "platform/imaging/png_stream_rows.h"

#include "platform/imaging/png_unfilter.h"
#include "platform/imaging/thread_split.h"

#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace imaging {
namespace {

std::atomic<bool> g_useStreamRows{true};

// Below this many raw bytes a helper thread costs more than it saves.
constexpr std::uint64_t kThreadedBytesMin = std::uint64_t(2) << 20;
// Inflated rows are handed over in blocks of about this size, a few blocks in flight.
constexpr std::size_t kBlockBytes = std::size_t(256) << 10;
constexpr int kBlocks = 4;
constexpr std::size_t kInputBytes = std::size_t(64) << 10;
constexpr std::uint32_t kChunkLengthMax = 0x7fffffffu;  // a PNG chunk is never longer

std::uint32_t ChunkType(const char (&name)[5]) {
    return ReadBE32(reinterpret_cast<const std::uint8_t*>(name));
}

// Checks the IHDR against the layout and finds the first IDAT; 0 when the file is not one this
// reader decodes as libpng would.
std::uint64_t FindFirstIdat(const FileRange& range, const PngStreamLayout& layout) {
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::uint8_t head[8 + 8 + 13];
    if (!range.ReadAt(0, sizeof head, head) || std::memcmp(head, kSignature, 8) != 0) return 0;
    static const std::uint8_t kColorType[5] = {0, 0, 4, 2, 6};  // by channels
    const std::uint8_t colorType = layout.palette ? 3 : kColorType[layout.channels];
    const std::uint8_t* ihdr = head + 16;
    if (ReadBE32(head + 8) != 13 || ReadBE32(head + 12) != ChunkType("IHDR") || ReadBE32(ihdr) != layout.width ||
        ReadBE32(ihdr + 4) != layout.height || ihdr[8] != layout.bitDepth ||
        ihdr[9] != colorType || ihdr[10] != 0 || ihdr[11] != 0 || ihdr[12] != 0)
        return 0;
    // Read through a buffer: a file may hold many small chunks before its pixels.
    StreamReader reader(range);
    if (!reader.Seek(8 + 8 + 13 + 4)) return 0;
    for (;;) {
        const std::uint64_t pos = reader.Position();
        std::uint8_t chunk[8];
        if (!reader.Read(chunk, 8)) return 0;
        const std::uint32_t length = ReadBE32(chunk), type = ReadBE32(chunk + 4);
        if (length > kChunkLengthMax) return 0;
        if (type == ChunkType("IDAT")) return pos;
        // Transparency turns the pixels into another format: libpng's business, but for a
        // palette's (in the palette given).
        if ((type == ChunkType("tRNS") && !layout.palette) || type == ChunkType("IEND") ||
            !reader.Skip(std::uint64_t(length) + 4))
            return 0;
    }
}

// The IDAT chunks' data, in order, inflated by ISA-L (the same bytes as zlib, in about 60% of
// its time). Critical chunks' check sums are checked as libpng checks them: a wrong one ends
// the data once the chunk's own bytes are used.
class IdatInflater {
public:
    IdatInflater(const FileRange& range, std::uint64_t firstIdat) : m_reader(range) {
        m_ended = !m_reader.Seek(firstIdat);
    }
    IdatInflater(const IdatInflater&) = delete;
    IdatInflater& operator=(const IdatInflater&) = delete;

    bool Allocate() {
        m_input.reset(new (std::nothrow) std::uint8_t[kInputBytes]);
        m_state.reset(new (std::nothrow) inflate_state);
        if (!m_input || !m_state) return false;
        isal_inflate_init(m_state.get());
        m_state->crc_flag = ISAL_ZLIB;
        return true;
    }

    // Up to `count` bytes into `out`; fewer only when no more can come.
    std::size_t Inflate(std::uint8_t* out, std::size_t count) {
        inflate_state& z = *m_state;
        z.next_out = out;
        z.avail_out = std::uint32_t(count);
        while (!m_ended && z.avail_out > 0) {
            if (z.avail_in == 0 && !m_finished && !m_inputDone) m_inputDone = !NextInput();
            const std::uint32_t room = z.avail_out, input = z.avail_in;
            // Damage ends the data (zlib's check sum at the very end too: libpng ignores it,
            // and every row is out by then).
            if (isal_inflate(&z) != ISAL_DECOMP_OK) m_ended = true;
            // ISA-L holds back the last few input bytes, and at the end of the stream output
            // the buffer had no room for: it is called on until a call gives nothing more.
            if (z.block_state == ISAL_BLOCK_FINISH) {
                m_finished = true;
                m_ended = m_ended || z.avail_out > 0;
            } else if (z.avail_out == room && z.avail_in == input) {
                m_ended = true;  // no progress: no more input, or none that decodes
            }
        }
        return count - z.avail_out;
    }

private:
    bool NextInput() {
        while (m_chunkLeft == 0) {
            std::uint8_t bytes[8];
            if (m_inChunk) {
                if (!m_reader.Read(bytes, 4) || ReadBE32(bytes) != m_crc) return End();
                m_inChunk = false;
            }
            if (!m_reader.Read(bytes, 8)) return End();
            const std::uint32_t length = ReadBE32(bytes);
            if (length > kChunkLengthMax || ReadBE32(bytes + 4) != ChunkType("IDAT")) return End();
            m_crc = std::uint32_t(crc32(0, bytes + 4, 4));
            m_chunkLeft = length;
            m_inChunk = true;
        }
        // A file cut short: what did arrive of the chunk still gives its rows. A file that
        // shrank since it was opened is another file now: nothing more of it is used.
        const std::uint64_t left = m_reader.Length() - std::min(m_reader.Position(), m_reader.Length());
        const std::size_t take = std::size_t(std::min<std::uint64_t>({m_chunkLeft, kInputBytes, left}));
        if (take == 0 || !m_reader.Read(m_input.get(), take)) return End();
        m_chunkLeft -= std::uint32_t(take);
        m_crc = std::uint32_t(crc32(m_crc, m_input.get(), unsigned(take)));
        m_state->next_in = m_input.get();
        m_state->avail_in = std::uint32_t(take);
        return true;
    }
    bool End() {
        m_inputDone = true;
        return false;
    }

    StreamReader m_reader;
    std::unique_ptr<inflate_state> m_state;
    std::unique_ptr<std::uint8_t[]> m_input;
    std::uint32_t m_chunkLeft = 0;
    std::uint32_t m_crc = 0;
    bool m_inChunk = false;
    bool m_finished = false;  // the stream's end decoded
    bool m_inputDone = false;  // no more compressed bytes: the chunks ended, or one was damaged
    bool m_ended = false;
};

class PngStreamRows final : public RowReader {
public:
    PngStreamRows(const FileRange& range, std::uint64_t firstIdat, const PngStreamLayout& layout, int x, int width)
        : m_inflater(range, firstIdat),
          m_height(int(layout.height)),
          m_channels(layout.channels),
          m_wide(layout.bitDepth == 16),
          m_palette(layout.palette != nullptr),
          m_indexBits(layout.palette ? layout.bitDepth : 0),
          m_bpp(std::size_t(layout.channels) * (m_wide ? 2 : 1)),
          m_outBpp(layout.palette ? (layout.paletteAlpha ? 4 : 3) : std::size_t(layout.channels == 2 ? 4 : layout.channels)),
          m_rowBytes(m_palette ? (std::size_t(layout.width) * std::size_t(layout.bitDepth) + 7) / 8
                               : std::size_t(layout.width) * m_bpp),
          m_x(x),
          m_width(width) {
        if (layout.palette) std::memcpy(m_colors, layout.palette, sizeof m_colors);
    }

    ~PngStreamRows() override {
        if (!m_worker.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_worker.join();
    }

    bool Open(int firstRow) {
        const std::size_t filtered = m_rowBytes + 1;
        m_rowsPerBlock = int(std::clamp<std::size_t>(kBlockBytes / filtered, 1, std::size_t(m_height)));
        if (!m_inflater.Allocate()) return false;
        for (Block& block : m_blocks) {
            block.data.reset(new (std::nothrow) std::uint8_t[filtered * std::size_t(m_rowsPerBlock)]);
            if (!block.data) return false;
        }
        m_previous.assign(m_rowBytes, 0);
        m_current.assign(m_rowBytes, 0);
        if (std::uint64_t(m_rowBytes) * std::uint64_t(m_height) >= kThreadedBytesMin && SplitThreadLimit() > 1) {
            try {
                m_worker = std::thread([this] { Produce(); });
            } catch (const std::system_error&) {
                // No thread to be had: this thread inflates as it goes.
            }
        }
        return SkipRows(firstRow);
    }

    bool ReadRows(int count, std::size_t stride, std::uint8_t* buffer) override {
        if (count < 0 || m_next + count > m_height) return false;
        const std::size_t bytes = std::size_t(m_width) * m_outBpp;
        for (int k = 0; k < count; ++k) {
            std::uint8_t* out = buffer + std::size_t(k) * stride;
            if (!Next()) {
                if (m_decoded == 0) return false;
                std::memset(out, 0, bytes);
            } else {
                if (m_palette) {
                    LookUp(m_previous.data(), out);
                } else {
                    Reorder(m_previous.data() + std::size_t(m_x) * m_bpp, out);
                }
            }
        }
        return true;
    }

    bool SkipRows(int count) override {
        if (count < 0 || m_next + count > m_height) return false;
        for (int k = 0; k < count; ++k)
            if (!Next() && m_decoded == 0) return false;
        return true;
    }

private:
    struct Block {
        std::unique_ptr<std::uint8_t[]> data;  // filtered rows, each with its filter byte first
        int rows = 0;
    };

    // Inflates the next block's rows; true when it is the last block there will be.
    bool Fill(Block& block) {
        const int wanted = std::min(m_rowsPerBlock, m_height - m_inflated);
        const std::size_t filtered = m_rowBytes + 1;
        const std::size_t got = m_inflater.Inflate(block.data.get(), filtered * std::size_t(wanted));
        block.rows = int(got / filtered);
        m_inflated += block.rows;
        return block.rows < wanted || m_inflated == m_height;
    }

    void Produce() {
        for (bool last = false; !last;) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [this] { return m_stop || m_produced - m_consumed < kBlocks; });
                if (m_stop) return;
            }
            last = Fill(m_blocks[std::size_t(m_produced % kBlocks)]);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                ++m_produced;
                m_producerDone = last;
            }
            m_changed.notify_all();
        }
    }

    // The next filtered row, nullptr when no more rows come.
    const std::uint8_t* TakeRow() {
        if (m_haveBlock && m_rowInBlock == m_blocks[std::size_t(m_consumed % kBlocks)].rows) {
            m_haveBlock = false;
            if (m_worker.joinable()) {
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    ++m_consumed;
                }
                m_changed.notify_all();
            } else {
                ++m_consumed;
            }
        }
        if (!m_haveBlock) {
            if (m_worker.joinable()) {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [this] { return m_produced > m_consumed || m_producerDone; });
                if (m_produced == m_consumed) return nullptr;
            } else {
                if (m_producerDone) return nullptr;
                m_producerDone = Fill(m_blocks[std::size_t(m_consumed % kBlocks)]);
            }
            m_haveBlock = true;
            m_rowInBlock = 0;
            if (m_blocks[std::size_t(m_consumed % kBlocks)].rows == 0) return nullptr;
        }
        const Block& block = m_blocks[std::size_t(m_consumed % kBlocks)];
        return block.data.get() + std::size_t(m_rowInBlock++) * (m_rowBytes + 1);
    }

    // Decodes the next row into m_previous; false once the rows have run out.
    bool Next() {
        ++m_next;
        if (m_failed) return false;
        const std::uint8_t* row = TakeRow();
        if (!row || !UnfilterPngRow(row[0], row + 1, m_previous.data(), m_current.data(), m_rowBytes, int(m_bpp))) {
            m_failed = true;
            return false;
        }
        m_previous.swap(m_current);
        ++m_decoded;
        return true;
    }

    // PNG's samples to our pixels: RGB(A) to BGR(A), gray and alpha to BGRA, 16 bits to 8 the
    // way libpng scales them.
    void Reorder(const std::uint8_t* in, std::uint8_t* out) const {
        const std::size_t n = std::size_t(m_width);
        if (m_wide) {
            ReorderWide(in, out, n);
        } else if (m_channels == 1) {
            std::memcpy(out, in, n);
        } else if (m_channels == 2) {
            for (std::size_t i = 0; i < n; ++i, in += 2, out += 4) {
                out[0] = out[1] = out[2] = in[0];
                out[3] = in[1];
            }
        } else if (m_channels == 3) {
            for (std::size_t i = 0; i < n; ++i, in += 3, out += 3) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            }
        } else {
            for (std::size_t i = 0; i < n; ++i, in += 4, out += 4) {
                std::uint32_t v;
                std::memcpy(&v, in, 4);
                v = (v & 0xff00ff00u) | ((v & 0xffu) << 16) | ((v >> 16) & 0xffu);
                std::memcpy(out, &v, 4);
            }
        }
    }

    // Palette indices (packed from the high bits down) of columns [m_x, m_x + m_width) to colours.
    void LookUp(const std::uint8_t* indices, std::uint8_t* out) const {
        const std::size_t n = std::size_t(m_width);
        const int bits = m_indexBits;
        const unsigned mask = (1u << bits) - 1;
        for (std::size_t i = 0; i < n; ++i, out += m_outBpp) {
            const std::size_t bit = (std::size_t(m_x) + i) * std::size_t(bits);
            const unsigned index = bits == 8 ? indices[bit / 8] : (indices[bit / 8] >> (8 - bits - int(bit % 8))) & mask;
            std::memcpy(out, m_colors + 4 * index, m_outBpp);
        }
    }

    // libpng's png_set_scale_16: the nearest 8-bit value, rounding as it does.
    static std::uint8_t Scale16(const std::uint8_t* p) {
        const int high = p[0];
        return std::uint8_t(high + (((int(p[1]) - high + 128) * 65535) >> 24));
    }

    void ReorderWide(const std::uint8_t* in, std::uint8_t* out, std::size_t n) const {
        static const int kOrder[5][4] = {{0}, {0}, {0, 0, 0, 1}, {2, 1, 0}, {2, 1, 0, 3}};
        const int* order = kOrder[m_channels];
        const std::size_t step = std::size_t(m_channels) * 2;
        for (std::size_t i = 0; i < n; ++i, in += step, out += m_outBpp)
            for (std::size_t c = 0; c < m_outBpp; ++c) out[c] = Scale16(in + 2 * order[c]);
    }

    IdatInflater m_inflater;
    const int m_height;
    const int m_channels;
    const bool m_wide;  // 16 bits a sample
    const bool m_palette;
    std::uint8_t m_colors[256 * 4] = {};  // a palette's, BGRA by index
    const int m_indexBits;
    const std::size_t m_bpp;  // of the stored pixels
    const std::size_t m_outBpp;
    const std::size_t m_rowBytes;
    const int m_x;
    const int m_width;
    int m_rowsPerBlock = 1;
    Block m_blocks[kBlocks];
    std::vector<std::uint8_t> m_previous;  // the last row decoded, unfiltered
    std::vector<std::uint8_t> m_current;

    // Shared with the helper thread under m_mutex (the block contents pass with the counts).
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::int64_t m_produced = 0;
    std::int64_t m_consumed = 0;
    bool m_producerDone = false;
    bool m_stop = false;
    int m_inflated = 0;  // the producer's own
    std::thread m_worker;  // last: started once everything it uses exists

    // The caller's side.
    bool m_haveBlock = false;
    int m_rowInBlock = 0;
    int m_next = 0;
    int m_decoded = 0;
    bool m_failed = false;
};

}  // namespace

std::unique_ptr<RowReader> OpenPngStreamRows(const FileRange& range, const PngStreamLayout& layout, int x, int width,
                                             int firstRow, bool* handled) {
    *handled = false;
    if (!g_useStreamRows.load(std::memory_order_relaxed)) return nullptr;
    const bool depthKnown = layout.palette ? (layout.channels == 1 && layout.bitDepth >= 1 && layout.bitDepth <= 8 &&
                                              (layout.bitDepth & (layout.bitDepth - 1)) == 0)
                                           : layout.bitDepth == 8 || layout.bitDepth == 16;
    if (layout.channels < 1 || layout.channels > 4 || !depthKnown ||
        layout.width == 0 || layout.height == 0 || layout.width > INT32_MAX || layout.height > INT32_MAX || x < 0 || width <= 0 ||
        std::int64_t(x) + width > std::int64_t(layout.width) || firstRow < 0 || firstRow >= int(layout.height))
        return nullptr;
    const std::uint64_t firstIdat = FindFirstIdat(range, layout);
    if (firstIdat == 0) return nullptr;
    *handled = true;
    auto reader = std::make_unique<PngStreamRows>(range, firstIdat, layout, x, width);
    if (!reader->Open(firstRow)) return nullptr;
    return reader;
}

bool UsePngStreamRows(bool use) { return g_useStreamRows.exchange(use); }

}  // namespace imaging
