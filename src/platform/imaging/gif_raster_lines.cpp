#include "platform/imaging/gif_raster_lines.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace imaging {

// LZW decoding of a raster's sub-blocks as giflib defines it for a well-formed stream: the code
// width grows when the next free entry reaches it, a full table is kept as it is, the clear
// code starts over. Anything giflib would treat as damage, or read on past, is refused here.
class GifLzwLines {
public:
    explicit GifLzwLines(StreamReader& reader) : m_reader(reader) {}

    // Reads the minimum code size just before the reader's position; false for one outside 2..8.
    bool Start() {
        const std::uint64_t at = m_reader.Position();
        std::uint8_t codeSize = 0;
        if (at == 0 || !m_reader.Seek(at - 1) || !m_reader.Read(&codeSize, 1)) return false;
        if (codeSize < 2 || codeSize > 8) return false;
        m_codeSize = codeSize;
        m_clear = 1 << codeSize;
        m_eof = m_clear + 1;
        for (int i = 0; i < m_clear; ++i) m_chunk[i][0] = std::uint8_t(i), m_lengthLess1[i] = 0;
        Reset();
        return true;
    }

    // The next `count` pixels into `out`; false at anything not clean.
    bool Decode(std::uint8_t* out, int count) {
        while (count > 0) {
            if (m_pendingAt < m_pendingLength) {
                const int n = std::min(count, m_pendingLength - m_pendingAt);
                std::memcpy(out, m_pending + m_pendingAt, std::size_t(n));
                m_pendingAt += n, out += n, count -= n;
                continue;
            }
            int code = 0;
            if (!ReadCode(code)) return false;
            if (code == m_clear) {
                Reset();
                continue;
            }
            const bool repeat = code == m_next;  // the entry this very code defines
            if (code == m_eof || code > m_next || (code > m_eof && m_last < 0) ||
                (repeat && (m_last < 0 || m_next > 4095)))
                return false;
            const int shown = repeat ? m_last : code;  // written first; a repeat adds its first pixel
            const int length = m_lengthLess1[shown] + 1 + (repeat ? 1 : 0);
            if (length > 4000) return false;  // giflib's stack limit lies just past any real chain
            // The last chunk's write runs up to 7 bytes past the string: only where they are ours.
            std::uint8_t* target = length + 7 <= count ? out : m_pending;
            WriteString(shown, target);
            const std::uint8_t first = target[0];
            if (repeat) target[length - 1] = first;
            if (m_last >= 0 && m_next <= 4095) Define(first);
            m_last = code;
            if (target == out) {
                out += length, count -= length;
            } else {
                m_pendingLength = length, m_pendingAt = 0;
            }
        }
        return true;
    }

    // After the last pixel: passes over the rest of the sub-blocks, as giflib does after the
    // last row; false when they are cut short.
    bool Finish() {
        while (ReadBlock()) {
        }
        return m_terminated;
    }

private:
    // Writes the string of `code` at `out`, its 8-byte chunks from the last one back.
    void WriteString(int code, std::uint8_t* out) const {
        std::uint8_t* q = out + (m_lengthLess1[code] & ~7);
        for (;;) {
            std::memcpy(q, m_chunk[code], 8);
            if (q == out) return;
            q -= 8;
            code = m_prefix[code];
        }
    }

    // Entry m_next: the previous code's string and `pixel`.
    void Define(std::uint8_t pixel) {
        const int last = m_last, entry = m_next++;
        const int used = (m_lengthLess1[last] & 7) + 1;  // bytes in the last code's last chunk
        m_lengthLess1[entry] = std::uint16_t(m_lengthLess1[last] + 1);
        if (used < 8) {
            std::memcpy(m_chunk[entry], m_chunk[last], 8);
            m_chunk[entry][used] = pixel;
            m_prefix[entry] = m_prefix[last];
        } else {
            m_chunk[entry][0] = pixel;
            m_prefix[entry] = std::uint16_t(last);
        }
    }

    void Reset() {
        m_width = m_codeSize + 1;
        m_next = m_eof + 1;
        m_last = -1;
    }

    // The code width follows giflib's running code, which counts every code read since the
    // last clear: it grows once the entry about to be defined passes the width's range.
    bool ReadCode(int& code) {
        while (m_bitCount < m_width) {
            if (m_at == m_end && !ReadBlock()) return false;
            m_bits |= std::uint32_t(*m_at++) << m_bitCount;
            m_bitCount += 8;
        }
        code = int(m_bits & ((1u << m_width) - 1));
        m_bits >>= m_width;
        m_bitCount -= m_width;
        // After this code the next entry is m_next (+1 when it defines one): the width grows
        // when that entry reaches 1 << width.
        const int nextAfter = (code != m_clear && m_last >= 0 && m_next <= 4095) ? m_next + 1 : m_next;
        if (code != m_clear && nextAfter >= (1 << m_width) && m_width < 12) ++m_width;
        return true;
    }

    // The next sub-block's bytes; false at the terminator or a block cut short.
    bool ReadBlock() {
        if (m_terminated || m_cut) return false;
        std::uint8_t size = 0;
        if (!m_reader.Read(&size, 1)) {
            m_cut = true;
            return false;
        }
        if (size == 0) {
            m_terminated = true;
            return false;
        }
        if (!m_reader.Read(m_block, size)) {
            m_cut = true;
            return false;
        }
        m_at = m_block, m_end = m_block + size;
        return true;
    }

    StreamReader& m_reader;
    int m_codeSize = 0, m_clear = 0, m_eof = 0;
    int m_width = 0;  // bits of the next code
    int m_next = 0;   // the entry the next code defines
    int m_last = -1;  // the previous code since the last clear, -1 for none
    // Each entry's string is kept as its last chunk of 1 to 8 bytes and the entry whose string
    // is the rest (a whole number of chunks), so a string is written 8 bytes at a time.
    std::uint8_t m_chunk[4096][8] = {};
    std::uint16_t m_prefix[4096] = {};
    std::uint16_t m_lengthLess1[4096] = {};
    std::uint8_t m_pending[4096 + 8];  // a string that passed the end of the pixels asked for
    int m_pendingLength = 0, m_pendingAt = 0;
    std::uint32_t m_bits = 0;
    int m_bitCount = 0;
    std::uint8_t m_block[255];
    const std::uint8_t* m_at = nullptr;
    const std::uint8_t* m_end = nullptr;
    bool m_terminated = false, m_cut = false;
};

GifRasterLines::GifRasterLines(const FileRange& range, GifPass& pass)
    : m_range(range), m_pass(pass), m_width(pass.Gif()->Image.Width), m_height(pass.Gif()->Image.Height) {
    m_fast = std::make_unique<GifLzwLines>(pass.Reader());
    if (!m_fast->Start() && !FallBack()) m_ended = true;
}

GifRasterLines::~GifRasterLines() = default;

bool GifRasterLines::Next(GifByteType* line) {
    if (m_ended || m_done >= m_height) return false;
    if (m_fast) {
        if (m_fast->Decode(line, m_width) && (m_done + 1 < m_height || m_fast->Finish())) {
            ++m_done;
            return true;
        }
        if (!FallBack()) {
            m_ended = true;
            return false;
        }
    }
    if (DGifGetLine(m_giflib->Gif(), line, m_width) != GIF_OK) {
        m_ended = true;
        return false;
    }
    ++m_done;
    return true;
}

// giflib decodes the raster from its start again, the rows already handed out dropped.
bool GifRasterLines::FallBack() {
    m_fast.reset();
    m_giflib = std::make_unique<GifPass>(m_range);
    if (!m_giflib->Open() || m_giflib->NextImage() != GifPass::Step::Image) return false;
    std::vector<GifByteType> line(static_cast<std::size_t>(m_width));
    for (int row = 0; row < m_done; ++row)
        if (DGifGetLine(m_giflib->Gif(), line.data(), m_width) != GIF_OK) return false;
    return true;
}

bool GifRasterLines::Failed() const { return m_pass.Failed() || (m_giflib && m_giflib->Failed()); }

}  // namespace imaging
