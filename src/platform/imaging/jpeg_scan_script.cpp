#include "platform/imaging/jpeg_scan_script.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace imaging {
namespace {

// The file's bytes in order through a buffer of its own, with a quick way over entropy-coded data.
class MarkerReader {
public:
    explicit MarkerReader(const FileRange& range) : m_range(range), m_buffer(std::size_t(256) * 1024) {}

    // The next byte; false at the end of the data or on a failed read.
    bool Byte(std::uint8_t& out) {
        if (m_at == m_end && !Fill()) return false;
        out = m_buffer[m_at++];
        return true;
    }
    bool Bytes(std::uint8_t* out, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            if (!Byte(out[i])) return false;
        return true;
    }
    bool Skip(std::uint64_t count) {
        const std::uint64_t here = std::min<std::uint64_t>(count, m_end - m_at);
        m_at += std::size_t(here);
        m_position += count - here;
        return m_position <= m_range.length;
    }
    // Passes over entropy-coded data up to the next marker that is not a restart or a stuffed
    // byte; its code in `marker`. False when the data ends first.
    bool NextMarker(int& marker) {
        for (;;) {
            if (m_at == m_end && !Fill()) return false;
            const void* ff = std::memchr(m_buffer.data() + m_at, 0xFF, m_end - m_at);
            if (!ff) {
                m_at = m_end;
                continue;
            }
            m_at = std::size_t(static_cast<const std::uint8_t*>(ff) - m_buffer.data()) + 1;
            std::uint8_t code = 0xFF;
            while (code == 0xFF)
                if (!Byte(code)) return false;
            if (code == 0x00 || (code >= 0xD0 && code <= 0xD7)) continue;
            marker = code;
            return true;
        }
    }

private:
    bool Fill() {
        if (m_position >= m_range.length) return false;
        const std::size_t n = std::size_t(std::min<std::uint64_t>(m_buffer.size(), m_range.length - m_position));
        if (!m_range.ReadAt(m_position, n, m_buffer.data())) return false;
        m_position += n;
        m_at = 0;
        m_end = n;
        return true;
    }

    FileRange m_range;
    std::vector<std::uint8_t> m_buffer;
    std::uint64_t m_position = 0;  // of the byte after the buffer's last
    std::size_t m_at = 0;
    std::size_t m_end = 0;
};

}  // namespace

bool JpegScansWithinLimits(const FileRange& range, int width, int height, const JpegFrameComponent* components,
                           int count) {
    if (count < 1 || count > 4 || width <= 0 || height <= 0) return false;
    int hMax = 1, vMax = 1;
    for (int c = 0; c < count; ++c) {
        hMax = std::max(hMax, components[c].h);
        vMax = std::max(vMax, components[c].v);
    }
    // Blocks of each component as the decoder counts them.
    std::uint64_t blocksOf[4] = {};
    std::uint64_t blocks = 0;
    for (int c = 0; c < count; ++c) {
        const std::uint64_t w = (std::uint64_t(width) * std::max(1, components[c].h) + 8 * hMax - 1) / (8 * hMax);
        const std::uint64_t h = (std::uint64_t(height) * std::max(1, components[c].v) + 8 * vMax - 1) / (8 * vMax);
        blocksOf[c] = w * h;
        blocks += blocksOf[c];
    }
    MarkerReader reader(range);
    std::uint8_t soi[2];
    if (!reader.Bytes(soi, 2) || soi[0] != 0xFF || soi[1] != 0xD8) return false;
    int scans = 0;
    std::uint64_t visits = 0;
    for (;;) {
        // Between segments the next byte is a marker's; after a scan header its data comes
        // first. Either way the next marker is the next 0xFF not stuffed (libjpeg, too, passes
        // over stray bytes).
        int marker = 0;
        if (!reader.NextMarker(marker) || marker == 0xD9) return true;  // cut short, or EOI
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;
        std::uint8_t lengthBytes[2];
        if (!reader.Bytes(lengthBytes, 2)) return true;
        const int length = ReadBE16(lengthBytes);
        if (length < 2) return true;
        if (marker != 0xDA) {
            if (!reader.Skip(std::uint64_t(length - 2))) return true;
            continue;
        }
        std::uint8_t sos[2 * 4 + 3];
        std::uint8_t n = 0;
        if (!reader.Byte(n) || n < 1 || n > 4 || length != 6 + 2 * n) return true;  // the decoder fails here
        if (!reader.Bytes(sos, std::size_t(2 * n + 3))) return true;
        if (++scans > kMaxJpegScans) return false;
        const std::uint64_t span = std::uint64_t(std::max(1, sos[2 * n + 1] - sos[2 * n] + 1));  // Se - Ss + 1
        for (int k = 0; k < n; ++k) {
            const JpegFrameComponent* end = components + count;
            const JpegFrameComponent* c =
                std::find_if(components, end, [&](const JpegFrameComponent& f) { return f.id == sos[2 * k]; });
            if (c == end) return false;
            visits += blocksOf[c - components] * span;
        }
        if (visits > kMaxJpegCoefficientVisits * 64 * blocks) return false;
    }
}

}  // namespace imaging
