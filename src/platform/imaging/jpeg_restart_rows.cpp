#include "platform/imaging/jpeg_restart_rows.h"

#include "platform/imaging/thread_split.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <numeric>
#include <optional>
#include <exception>
#include <thread>

namespace imaging {

namespace {

constexpr int kRst0 = 0xD0;
constexpr int kEoi = 0xD9;
constexpr std::size_t kScanChunk = 1 << 20;

bool IsRestart(int marker) { return marker >= kRst0 && marker <= kRst0 + 7; }

// The frame and scan headers, walked from SOI to the first SOS.
struct Headers {
    int frameMarker = 0;
    std::size_t heightAt = 0;
    int components = 0;
    int hMax = 1;
    int vMax = 1;
    int scanComponents = 0;
    std::size_t scanData = 0;
    int interval = 0;
};

bool ReadHeaders(const FileRange& range, Headers& h) {
    StreamReader reader(range);
    std::uint8_t soi[2];
    if (!reader.Read(soi, 2) || soi[0] != 0xFF || soi[1] != 0xD8) return false;
    for (;;) {
        std::uint8_t byte = 0;
        if (!reader.Read(&byte, 1) || byte != 0xFF) return false;
        int marker = 0xFF;
        while (marker == 0xFF) {
            if (!reader.Read(&byte, 1)) return false;
            marker = byte;
        }
        std::uint8_t lengthBytes[2];
        if (marker == 0x00 || marker == 0x01 || marker == 0xD8 || marker == kEoi || IsRestart(marker) ||
            !reader.Read(lengthBytes, 2))
            return false;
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
            h.heightAt = at + 1;
            h.components = sof[5];
            if (h.components < 1 || h.components > 4 || payload < 6 + 3 * h.components ||
                !reader.Read(sof + 6, std::size_t(3 * h.components)))
                return false;
            for (int i = 0; i < h.components; ++i) {
                h.hMax = std::max(h.hMax, sof[7 + 3 * i] >> 4);
                h.vMax = std::max(h.vMax, sof[7 + 3 * i] & 15);
            }
            if (!reader.Skip(std::uint64_t(payload - 6 - 3 * h.components))) return false;
        } else if (marker == 0xDD) {
            std::uint8_t ri[2];
            if (payload != 2 || !reader.Read(ri, 2)) return false;
            h.interval = ReadBE16(ri);
        } else if (marker == 0xDA) {
            std::uint8_t ns = 0;
            if (!h.frameMarker || payload < 1 || !reader.Read(&ns, 1)) return false;
            h.scanComponents = ns;
            h.scanData = at + std::size_t(payload);
            return true;
        } else if (!reader.Skip(std::uint64_t(payload))) {
            return false;
        }
    }
}

// The markers in [begin, end) of the scan data: the restart markers up to the first other one.
struct ChunkMarkers {
    std::vector<std::size_t> restarts;
    std::optional<std::pair<std::size_t, int>> other;  // where the data ends, and the marker there
};

// More than `most` restart markers end the search: a file of nothing but markers holds no
// more than the picture's intervals in memory.
void FindMarkers(const std::vector<std::uint8_t>& bytes, std::size_t begin, std::size_t end, std::size_t most,
                 ChunkMarkers& out) {
    const std::uint8_t* data = bytes.data();
    std::size_t i = begin;
    while (i < end) {
        const void* hit = std::memchr(data + i, 0xFF, end - i);
        if (!hit) return;
        i = std::size_t(static_cast<const std::uint8_t*>(hit) - data);
        // A marker byte at the very end of the file is no marker: the data is cut.
        const int next = i + 1 < bytes.size() ? data[i + 1] : -1;
        if (next == 0x00) {
            i += 2;  // a stuffed data byte
            continue;
        }
        if (IsRestart(next)) {
            if (out.restarts.size() >= most) {
                out.other = {i, next};
                return;
            }
            out.restarts.push_back(i);
            i += 2;
            continue;
        }
        out.other = {i, next};  // EOI, fill bytes, or anything else
        return;
    }
}

}  // namespace

std::shared_ptr<const JpegRestartLayout> ReadJpegRestartLayout(const FileRange& range, const JpegHeader& header) {
    Headers h;
    if (header.progressive || !ReadHeaders(range, h) || h.interval <= 0) return nullptr;
    if (h.components != header.components || (h.scanComponents != h.components)) return nullptr;
    auto layout = std::make_shared<JpegRestartLayout>();
    JpegRestartLayout& l = *layout;
    // One component is coded block by block whatever its sampling factors; several, in MCUs.
    const int mcuWidth = h.components == 1 ? 8 : 8 * h.hMax;
    l.mcuHeight = h.components == 1 ? 8 : 8 * h.vMax;
    l.mcusPerRow = (header.width + mcuWidth - 1) / mcuWidth;
    l.mcuRows = (header.height + l.mcuHeight - 1) / l.mcuHeight;
    l.interval = h.interval;
    l.heightAt = h.heightAt;
    l.scanData = h.scanData;
    // A cut falls where an interval starts a row of MCUs.
    const int step = l.mcusPerRow / std::gcd(l.mcusPerRow, l.interval);  // intervals between cuts
    const std::int64_t rowsPerCut = std::int64_t(step) * l.interval / l.mcusPerRow;
    if (rowsPerCut * 2 > l.mcuRows) return nullptr;
    l.rowsPerCut = int(rowsPerCut);

    if (!range.ReadAll(l.bytes) || l.scanData >= l.bytes.size()) return nullptr;
    const std::int64_t intervals = (std::int64_t(l.mcusPerRow) * l.mcuRows + l.interval - 1) / l.interval;
    const std::size_t dataBytes = l.bytes.size() - l.scanData;
    const int chunks = int(std::min<std::size_t>(64, (dataBytes + kScanChunk - 1) / kScanChunk));
    std::vector<ChunkMarkers> found(static_cast<std::size_t>(chunks));
    SplitRows(chunks, std::int64_t(kScanChunk), [&](int begin, int end) {
        for (int c = begin; c < end; ++c)
            FindMarkers(l.bytes, l.scanData + dataBytes * std::size_t(c) / std::size_t(chunks),
                        l.scanData + dataBytes * std::size_t(c + 1) / std::size_t(chunks), std::size_t(intervals),
                        found[std::size_t(c)]);
    });
    std::optional<std::pair<std::size_t, int>> ending;
    for (const ChunkMarkers& chunk : found) {
        for (const std::size_t at : chunk.restarts) {
            if (std::int64_t(l.markers.size()) + 1 >= intervals) return nullptr;  // more than the picture has
            if (l.bytes[at + 1] != kRst0 + int(l.markers.size() % 8)) return nullptr;  // out of sequence
            l.markers.push_back(at);
        }
        if (chunk.other) {
            ending = chunk.other;
            break;
        }
    }
    if (!ending || ending->second != kEoi || std::int64_t(l.markers.size()) + 1 != intervals) return nullptr;
    l.scanEnd = ending->first;
    return layout;
}

namespace {

// A run of rows of MCUs decoded as a JPEG of its own.
// Where the output is upsampled vertically, its rows next to a cut read the blocks on the other
// side: a piece is then decoded from one cut earlier, and the rows above its own dropped.
struct Piece {
    int firstRow = 0;     // its first output row
    int rows = 0;         // its output rows
    int fromMcuRow = 0;   // the first row of MCUs decoded for it
    int pixelRows = 0;    // the height decoded, in the file's pixels
    int rowsAbove = 0;    // output rows decoded above its own, dropped
    enum class State { Waiting, Decoding, Done, Failed } state = State::Waiting;
    std::vector<std::uint8_t> pixels;  // its output rows, full width, while they are needed
};

class JpegRestartRowReader final : public RowReader {
public:
    JpegRestartRowReader(std::shared_ptr<const JpegRestartLayout> layout, const JpegHeader& header, int num, int x,
                         int width)
        : m_layout(std::move(layout)), m_header(header), m_num(num), m_x(x), m_width(width) {}

    ~JpegRestartRowReader() override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        for (std::thread& t : m_helpers) t.join();
    }

    bool Open(int firstRow, int threads) {
        const JpegRestartLayout& l = *m_layout;
        const Size size = JpegScaledSize(m_header.width, m_header.height, m_num);
        m_outWidth = size.width;
        m_outHeight = size.height;
        // Output rows of a row of MCUs: whole, as every scale n/8 of a multiple of 8 is.
        const int rowsPerMcuRow = l.mcuHeight * m_num / kJpegScaleDenom;
        const int cuts = (l.mcuRows + l.rowsPerCut - 1) / l.rowsPerCut;
        // Whether this scale upsamples vertically shows once a pass has started: on the top of
        // the picture down to the first cut.
        {
            Piece top;
            top.rows = std::min(m_outHeight, l.rowsPerCut * rowsPerMcuRow);
            top.pixelRows = std::min(m_header.height, l.rowsPerCut * l.mcuHeight);
            JpegScan probe;
            std::vector<std::uint8_t> stream;
            if (!StartPiece(top, stream, probe)) return false;
            m_components = probe.Components();
            m_overlap = probe.UpsamplesVertically() ? l.rowsPerCut : 0;
        }
        // A few pieces a thread, so threads finishing early find more to do; fewer where each
        // decodes rows of its neighbour too.
        const int count = std::min(cuts, std::max(2, threads * (m_overlap ? 2 : 4)));
        for (int i = 0; i < count; ++i) {
            Piece p;
            const int mcuRow = int(std::int64_t(cuts) * i / count) * l.rowsPerCut;
            const int nextRow = std::min(l.mcuRows, int(std::int64_t(cuts) * (i + 1) / count) * l.rowsPerCut);
            p.fromMcuRow = std::max(0, mcuRow - m_overlap);
            const int toMcuRow = std::min(l.mcuRows, nextRow + m_overlap);
            p.firstRow = mcuRow * rowsPerMcuRow;
            p.rows = std::min(m_outHeight, nextRow * rowsPerMcuRow) - p.firstRow;
            p.pixelRows = std::min(m_header.height, toMcuRow * l.mcuHeight) - p.fromMcuRow * l.mcuHeight;
            p.rowsAbove = (mcuRow - p.fromMcuRow) * rowsPerMcuRow;
            if (p.rows <= 0 || p.pixelRows <= 0) return false;
            m_pieces.push_back(std::move(p));
        }
        m_row = firstRow;
        m_next = PieceOf(firstRow);
        m_needed = m_next;
        m_window = threads + 1;
        try {
            m_helpers.reserve(std::size_t(threads - 1));
            for (int i = 1; i < threads; ++i) m_helpers.emplace_back([this] { Help(); });
        } catch (const std::exception&) {
            // The caller decodes what no helper takes.
        }
        return true;
    }

    bool ReadRows(int count, std::size_t stride, std::uint8_t* buffer) override {
        if (count < 0 || std::int64_t(m_row) + count > m_outHeight) return false;
        const std::size_t rowBytes = std::size_t(m_outWidth) * std::size_t(m_components);
        while (count > 0) {
            const int k = PieceOf(m_row);
            Piece& p = m_pieces[std::size_t(k)];
            if (!Ready(k)) return false;
            const int n = std::min(count, p.firstRow + p.rows - m_row);
            for (int y = 0; y < n; ++y) {
                const std::uint8_t* from = p.pixels.data() + std::size_t(m_row - p.firstRow + y) * rowBytes +
                                           std::size_t(m_x) * std::size_t(m_components);
                std::uint8_t* to = buffer + std::size_t(y) * stride;
                if (m_components == 4) CmykRowToBgr(from, to, m_width, m_header.adobe);
                else std::memcpy(to, from, std::size_t(m_width) * std::size_t(m_components));
            }
            buffer += std::size_t(n) * stride;
            count -= n;
            Advance(m_row + n);
        }
        return true;
    }

    bool SkipRows(int count) override {
        if (count < 0 || std::int64_t(m_row) + count > m_outHeight) return false;
        Advance(m_row + count);
        return true;
    }

private:
    int PieceOf(int row) const {
        int k = 0;
        while (k + 1 < int(m_pieces.size()) && m_pieces[std::size_t(k + 1)].firstRow <= row) ++k;
        return k;
    }

    // Rows before `row` are no longer needed: pieces wholly above it are dropped, and never
    // decoded when no thread has taken them yet.
    void Advance(int row) {
        m_row = row;
        const int k = m_row >= m_outHeight ? int(m_pieces.size()) : PieceOf(m_row);
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int i = m_needed; i < k; ++i)
            if (m_pieces[std::size_t(i)].state != Piece::State::Decoding)
                std::vector<std::uint8_t>().swap(m_pieces[std::size_t(i)].pixels);
        m_needed = std::max(m_needed, k);
        m_next = std::max(m_next, k);
        m_changed.notify_all();
    }

    // Waits for piece k, decoding it here when no helper has taken it.
    bool Ready(int k) {
        std::unique_lock<std::mutex> lock(m_mutex);
        Piece& p = m_pieces[std::size_t(k)];
        if (p.state == Piece::State::Waiting && m_next <= k) {
            m_next = k + 1;
            DecodeTaken(lock, p);
        }
        m_changed.wait(lock, [&] { return p.state == Piece::State::Done || p.state == Piece::State::Failed; });
        return p.state == Piece::State::Done;
    }

    void Help() {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [&] {
                return m_stop || m_next >= int(m_pieces.size()) || m_next < m_needed + m_window;
            });
            if (m_stop || m_next >= int(m_pieces.size())) return;
            DecodeTaken(lock, m_pieces[std::size_t(m_next++)]);
        }
    }

    // Decodes a piece this thread has just taken, outside the lock.
    void DecodeTaken(std::unique_lock<std::mutex>& lock, Piece& p) {
        p.state = Piece::State::Decoding;
        lock.unlock();
        const bool ok = Decode(p);
        lock.lock();
        p.state = ok ? Piece::State::Done : Piece::State::Failed;
        m_changed.notify_all();
    }

    // The piece as a JPEG of its own: the file's headers with the piece's height, its data
    // with the restart markers numbered from its start, and EOI.
    bool StartPiece(const Piece& p, std::vector<std::uint8_t>& stream, JpegScan& scan) const {
        const JpegRestartLayout& l = *m_layout;
        const std::int64_t firstMcu = std::int64_t(p.fromMcuRow) * l.mcusPerRow;
        const std::int64_t endMcu =
            std::min<std::int64_t>(l.mcuRows, p.fromMcuRow + std::int64_t(p.pixelRows + l.mcuHeight - 1) / l.mcuHeight) *
            l.mcusPerRow;
        const std::size_t first = std::size_t(firstMcu / l.interval);  // its first interval
        const std::size_t end = std::size_t((endMcu + l.interval - 1) / l.interval);
        const std::size_t from = first == 0 ? l.scanData : l.markers[first - 1] + 2;
        const std::size_t to = end - 1 < l.markers.size() ? l.markers[end - 1] : l.scanEnd;
        try {
            stream.resize(l.scanData + (to - from) + 2);
        } catch (const std::bad_alloc&) {
            return false;
        }
        std::memcpy(stream.data(), l.bytes.data(), l.scanData);
        stream[l.heightAt] = std::uint8_t(p.pixelRows >> 8);
        stream[l.heightAt + 1] = std::uint8_t(p.pixelRows);
        std::memcpy(stream.data() + l.scanData, l.bytes.data() + from, to - from);
        for (std::size_t m = first; m + 1 < end; ++m)
            stream[l.scanData + (l.markers[m] - from) + 1] = std::uint8_t(kRst0 + (m - first) % 8);
        stream[stream.size() - 2] = 0xFF;
        stream[stream.size() - 1] = kEoi;
        JpegHeader own = m_header;
        own.height = p.pixelRows;
        return scan.Start(stream.data(), stream.size(), own, m_num) && scan.RowsLeft() >= p.rowsAbove + p.rows &&
               scan.Width() == m_outWidth;
    }

    bool Decode(Piece& p) const {
        std::vector<std::uint8_t> stream;
        JpegScan scan;
        if (!StartPiece(p, stream, scan) || scan.Components() != m_components) return false;
        const std::size_t rowBytes = std::size_t(m_outWidth) * std::size_t(m_components);
        try {
            p.pixels.resize(rowBytes * std::size_t(p.rows));
        } catch (const std::bad_alloc&) {
            return false;
        }
        constexpr int kRowsAtOnce = 16;
        std::uint8_t* rows[kRowsAtOnce];
        // The rows above its own are read, not skipped, so they are made exactly as in one pass;
        // its first row's buffer takes them.
        for (int y = 0; y < p.rowsAbove;) {
            const int n = std::min(kRowsAtOnce, p.rowsAbove - y);
            for (int k = 0; k < n; ++k) rows[k] = p.pixels.data() + std::size_t(k % std::max(1, p.rows)) * rowBytes;
            if (!scan.Read(rows, n)) return false;
            y += n;
        }
        for (int y = 0; y < p.rows;) {
            const int n = std::min(kRowsAtOnce, p.rows - y);
            for (int k = 0; k < n; ++k) rows[k] = p.pixels.data() + std::size_t(y + k) * rowBytes;
            if (!scan.Read(rows, n)) return false;
            y += n;
        }
        return true;
    }

    const std::shared_ptr<const JpegRestartLayout> m_layout;
    const JpegHeader m_header;
    const int m_num;
    const int m_x;
    const int m_width;
    int m_outWidth = 0;
    int m_outHeight = 0;
    int m_components = 0;
    int m_window = 0;             // pieces decoded ahead of the caller's
    int m_overlap = 0;            // rows of MCUs decoded above and below a piece's own
    std::vector<Piece> m_pieces;  // fixed once Open returns
    int m_row = 0;                // the caller's next row

    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_next = 0;    // the first piece no thread has taken
    int m_needed = 0;  // the first piece whose rows the caller still needs
    bool m_stop = false;
    std::vector<std::thread> m_helpers;  // last: started once everything they use exists
};

}  // namespace

std::unique_ptr<RowReader> OpenJpegRestartRows(std::shared_ptr<const JpegRestartLayout> layout,
                                               const JpegHeader& header, int num, int x, int width, int firstRow,
                                               int threads) {
    if (!layout || threads < 2 || num < 1 || num > kJpegScaleDenom) return nullptr;
    const Size size = JpegScaledSize(header.width, header.height, num);
    if (x < 0 || width <= 0 || std::int64_t(x) + width > size.width || firstRow < 0 || firstRow >= size.height)
        return nullptr;
    auto reader = std::make_unique<JpegRestartRowReader>(std::move(layout), header, num, x, width);
    if (!reader->Open(firstRow, threads)) return nullptr;
    return reader;
}

}  // namespace imaging
