/*
 * Builds a sparse in-memory copy of a TIFF by following its directory offsets. ReadTiffDirectories
 * maps zeroed memory as long as the file and hands it to Walker, whose Run checks the header and
 * works through a queue of directory offsets. Directory handles one of them, copying its entries
 * and their values and queueing the further directories it finds. File bytes arrive through Copy,
 * which checks range and budget, and numbers are then decoded from the copy, so a range has to be
 * copied before it is read.
 */
#include "decode/tiff_metadata_read.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <set>

namespace decode {
namespace {

// Sizes of the TIFF field types 1-13, in bytes.
constexpr int kTypeSize[14] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
constexpr int kMaxDirectories = 256;
constexpr int kMaxEntries = 4096;
// Tags whose values name further directories.
constexpr std::uint16_t kSubIfds = 330, kExifIfd = 34665, kGpsIfd = 34853, kInteropIfd = 40965;
constexpr std::uint16_t kThumbnailOffset = 513, kThumbnailLength = 514;

// Zeroed pages the kernel backs only where written.
struct AnonymousPages {
    void* at = MAP_FAILED;
    std::size_t length = 0;
    explicit AnonymousPages(std::size_t n) : length(n) {
        at = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    }
    ~AnonymousPages() {
        if (at != MAP_FAILED) munmap(at, length);
    }
};

class Walker {
public:
    Walker(QFile& file, qint64 length, std::uint8_t* out, qint64 budget)
        : m_file(file), m_length(length), m_out(out), m_budget(budget) {}

    bool Run() {
        if (!Copy(0, 8)) return false;
        const std::uint8_t* h = m_out;
        if (h[0] == 'I' && h[1] == 'I') m_big = false;
        else if (h[0] == 'M' && h[1] == 'M') m_big = true;
        else return false;
        if (Get16(h + 2) != 42) return false;  // BigTIFF (43) or no TIFF
        // First in, first out: directories named by a directory's tags are queued, and so visited,
        // before the next one in its chain.
        std::deque<std::uint32_t> pending{Get32(h + 4)};
        std::set<std::uint32_t> seen;
        while (!pending.empty() && int(seen.size()) < kMaxDirectories) {
            const std::uint32_t at = pending.front();
            pending.pop_front();
            // Zero marks the end of a chain; the set stops offsets that point back to a visited
            // directory from looping forever.
            if (at == 0 || !seen.insert(at).second) continue;
            if (!Directory(at, pending)) break;  // a broken directory ends the walk; what was read stays
        }
        return true;
    }

private:
    bool Directory(std::uint32_t at, std::deque<std::uint32_t>& pending) {
        if (!Copy(at, 2)) return false;
        const int count = Get16(m_out + at);
        if (count == 0 || count > kMaxEntries) return false;
        const qint64 entries = qint64(at) + 2;
        // Twelve bytes per entry, plus the four-byte offset of the next directory behind them.
        if (!Copy(entries, qint64(count) * 12 + 4)) return false;
        std::uint32_t thumbnail = 0, thumbnailLength = 0;
        for (int i = 0; i < count; ++i) {
            const std::uint8_t* e = m_out + entries + qint64(i) * 12;
            const std::uint16_t tag = Get16(e), type = Get16(e + 2);
            const std::uint32_t n = Get32(e + 4);
            if (type == 0 || type > 13) continue;
            // Computed in 64 bits, since a 32-bit count times 8 can pass 32 bits.
            const qint64 size = qint64(n) * kTypeSize[type];
            const bool inside = size <= 4;
            // Values of up to four bytes sit in the entry itself, already copied; larger ones are
            // found through the offset stored there. Three LONGs take 12 bytes, so they lie
            // elsewhere.
            const qint64 valueAt = inside ? entries + qint64(i) * 12 + 8 : qint64(Get32(e + 8));
            if (!inside && !Copy(valueAt, size)) continue;  // a value outside the file stays zero
            if (tag == kExifIfd || tag == kGpsIfd || tag == kInteropIfd || tag == kSubIfds || type == 13) {
                const int each = kTypeSize[type];
                for (std::uint32_t k = 0; k < n && k < 64 && (each == 4); ++k)
                    pending.push_back(Get32(m_out + valueAt + qint64(k) * 4));
            }
            if (tag == kThumbnailOffset && n == 1 && inside) thumbnail = Get32(e + 8);
            // A SHORT fills only the first two bytes of the field: big-endian 12 34 00 00 means
            // 0x1234, which Get32 would read as 0x12340000.
            if (tag == kThumbnailLength && n == 1 && inside)
                thumbnailLength = type == 3 ? Get16(e + 8) : Get32(e + 8);
        }
        // The embedded preview exiv2 hands out with the EXIF data.
        if (thumbnail && thumbnailLength) Copy(thumbnail, thumbnailLength);
        pending.push_back(Get32(m_out + entries + qint64(count) * 12));
        return true;
    }

    // Reads [at, at + n) of the file into the same place of the copy; false when it lies
    // outside the file, passes the budget or cannot be read.
    bool Copy(qint64 at, qint64 n) {
        // Subtracting keeps the check free of overflow: with length 100 and at 96, n = 8 fails
        // because only 4 bytes remain.
        if (at < 0 || n < 0 || at > m_length || n > m_length - at) return false;
        if (n > m_budget) return false;
        // Charged per read, so ranges copied twice count twice; a refused request costs nothing,
        // and a smaller one may still fit.
        m_budget -= n;
        if (!m_file.seek(at)) return false;
        return m_file.read(reinterpret_cast<char*>(m_out + at), n) == n;
    }

    std::uint16_t Get16(const std::uint8_t* p) const {
        return m_big ? std::uint16_t((p[0] << 8) | p[1]) : std::uint16_t((p[1] << 8) | p[0]);
    }
    std::uint32_t Get32(const std::uint8_t* p) const {
        return m_big ? (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3]
                     : (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
    }

    QFile& m_file;
    qint64 m_length;
    std::uint8_t* m_out;
    qint64 m_budget;
    // Set by Run from the byte-order mark before the first Get16 or Get32.
    bool m_big = false;
};

}  // namespace

MetadataBytes ReadTiffDirectories(QFile& file, qint64 maxBytes) {
    const qint64 length = file.size();
    if (length < 8 || length > INT32_MAX) return {};  // QByteArray's reach
    auto pages = std::make_shared<AnonymousPages>(std::size_t(length));
    if (pages->at == MAP_FAILED) return {};
    Walker walker(file, length, static_cast<std::uint8_t*>(pages->at), maxBytes);
    if (!walker.Run()) return {};
    MetadataBytes copy;
    // fromRawData does not copy: the array points into the mapping, so `keep` must live as long as
    // the bytes are used.
    copy.bytes = QByteArray::fromRawData(static_cast<const char*>(pages->at), qsizetype(length));
    copy.keep = std::move(pages);
    return copy;
}

}  // namespace decode
