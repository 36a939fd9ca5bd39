#include "platform/imaging/jpeg_piece_rows.h"

#include "platform/imaging/jpeg_entropy_index.h"
#include "platform/imaging/thread_split.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <numeric>
#include <optional>
#include <exception>
#include <system_error>
#include <thread>

namespace imaging {

namespace {

constexpr int kRst0 = 0xD0;
constexpr int kEoi = 0xD9;
constexpr std::size_t kScanChunk = 1 << 20;

bool IsRestart(int marker) { return marker >= kRst0 && marker <= kRst0 + 7; }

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

// The restart markers of the scan, found on several threads, each checked to be the next in
// sequence; false unless they are exactly the ones the picture's intervals call for.
bool FindRestartMarkers(JpegPieceLayout& l) {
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
            if (std::int64_t(l.markers.size()) + 1 >= intervals) return false;  // more than the picture has
            if (l.bytes[at + 1] != kRst0 + int(l.markers.size() % 8)) return false;  // out of sequence
            l.markers.push_back(at);
        }
        if (chunk.other) {
            ending = chunk.other;
            break;
        }
    }
    if (!ending || ending->second != kEoi || std::int64_t(l.markers.size()) + 1 != intervals) return false;
    l.scanEnd = ending->first;
    return true;
}

}  // namespace

std::shared_ptr<const JpegPieceLayout> ReadJpegPieceLayout(const FileRange& range, const JpegHeader& header,
                                                           bool withoutMarkers) {
    JpegScanHeaders h;
    if (header.progressive || !ReadJpegScanHeaders(range, h)) return nullptr;
    if (h.components != header.components || h.width != header.width || h.height != header.height) return nullptr;
    auto layout = std::make_shared<JpegPieceLayout>();
    JpegPieceLayout& l = *layout;
    l.range = range;
    l.mcuHeight = h.McuHeight();
    l.mcusPerRow = h.McusPerRow();
    l.mcuRows = h.McuRows();
    l.interval = h.interval;
    l.heightAt = h.heightAt;
    l.scanData = h.scanData;
    if (l.interval > 0) {
        // A cut falls where an interval starts a row of MCUs.
        const int step = l.mcusPerRow / std::gcd(l.mcusPerRow, l.interval);  // intervals between cuts
        const std::int64_t rowsPerCut = std::int64_t(step) * l.interval / l.mcusPerRow;
        if (rowsPerCut * 2 > l.mcuRows) return nullptr;
        l.rowsPerCut = int(rowsPerCut);
        if (!range.ReadAll(l.bytes) || l.scanData >= l.bytes.size() || !FindRestartMarkers(l)) return nullptr;
        return layout;
    }
    // Without restart markers, any row of MCUs: where each starts is found by one pass over
    // the Huffman codes.
    l.rowsPerCut = 1;
    if (!withoutMarkers || l.mcuRows < 2 || !range.ReadAll(l.bytes)) return nullptr;
    l.index = JpegEntropyIndex::Create(l.bytes, h);
    return l.index ? layout : nullptr;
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

class JpegPieceRowReader final : public RowReader {
public:
    JpegPieceRowReader(std::shared_ptr<const JpegPieceLayout> layout, const JpegHeader& header, int num, int x,
                         int width)
        : m_layout(std::move(layout)), m_header(header), m_num(num), m_x(x), m_width(width) {}

    ~JpegPieceRowReader() override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        if (m_layout->index) m_layout->index->Cancel();
        for (std::thread& t : m_helpers) t.join();
        if (m_indexer.joinable()) m_indexer.join();
    }

    bool Open(int firstRow, int threads) {
        const JpegPieceLayout& l = *m_layout;
        // Pieces are decoded as soon as the pass over the Huffman codes has found where they
        // end; it runs beside them.
        if (l.index) {
            try {
                m_indexer = std::thread([index = l.index] { index->Run(); });
            } catch (const std::system_error&) {
                return false;
            }
        }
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
            p.rowsAbove = (mcuRow - p.fromMcuRow + MadeUpRows(p.fromMcuRow)) * rowsPerMcuRow;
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
            if (m_onePass) return ReadOnePass(count, stride, buffer);
            const int k = PieceOf(m_row);
            Piece& p = m_pieces[std::size_t(k)];
            if (!Ready(k)) {
                // A piece that could not be made (the data is damaged further on): the rest
                // comes from one pass over the file, as it would have without pieces.
                if (!StartOnePass()) return false;
                continue;
            }
            const int n = std::min(count, p.firstRow + p.rows - m_row);
            for (int y = 0; y < n; ++y)
                CopyRowColumns(p.pixels.data() + std::size_t(m_row - p.firstRow + y) * rowBytes, m_components, m_x,
                               m_width, m_header.adobe, buffer + std::size_t(y) * stride);
            buffer += std::size_t(n) * stride;
            count -= n;
            Advance(m_row + n);
        }
        return true;
    }

    bool SkipRows(int count) override {
        if (count < 0 || std::int64_t(m_row) + count > m_outHeight) return false;
        if (m_onePass) {
            if (!m_onePass->Skip(count)) return false;
            m_row += count;
            return true;
        }
        Advance(m_row + count);
        return true;
    }

private:
    // Rows of MCUs put in front of a piece's data from `fromMcuRow` on: without restart markers
    // one made-up row (see JpegEntropyIndex), except at the top of the picture, whose first rows
    // are upsampled from their own edge.
    int MadeUpRows(int fromMcuRow) const { return m_layout->index && fromMcuRow > 0 ? 1 : 0; }

    bool StartOnePass() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        auto scan = std::make_unique<JpegScan>();
        if (!scan->Start(m_layout->range, m_header, m_num) || !scan->Skip(m_row)) return false;
        try {
            m_onePassRow.resize(std::size_t(m_outWidth) * std::size_t(m_components));
        } catch (const std::bad_alloc&) {
            return false;
        }
        m_onePass = std::move(scan);
        return true;
    }

    bool ReadOnePass(int count, std::size_t stride, std::uint8_t* buffer) {
        for (int y = 0; y < count; ++y) {
            std::uint8_t* row = m_onePassRow.data();
            if (!m_onePass->Read(&row, 1)) return false;
            CopyRowColumns(row, m_components, m_x, m_width, m_header.adobe, buffer + std::size_t(y) * stride);
            ++m_row;
        }
        return true;
    }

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
        const JpegPieceLayout& l = *m_layout;
        const int toMcuRow =
            std::min(l.mcuRows, p.fromMcuRow + (p.pixelRows + l.mcuHeight - 1) / l.mcuHeight);
        const int height = p.pixelRows + MadeUpRows(p.fromMcuRow) * l.mcuHeight;
        try {
            stream.assign(l.bytes.begin(), l.bytes.begin() + std::ptrdiff_t(l.scanData));
            stream[l.heightAt] = std::uint8_t(height >> 8);
            stream[l.heightAt + 1] = std::uint8_t(height);
            if (l.index) {
                if (!l.index->WriteRows(p.fromMcuRow, toMcuRow, stream)) return false;
            } else {
                AppendIntervals(p.fromMcuRow, toMcuRow, stream);
            }
            stream.push_back(0xFF);
            stream.push_back(kEoi);
        } catch (const std::bad_alloc&) {
            return false;
        }
        JpegHeader own = m_header;
        own.height = height;
        return scan.Start(stream.data(), stream.size(), own, m_num) && scan.RowsLeft() >= p.rowsAbove + p.rows &&
               scan.Width() == m_outWidth;
    }

    // The scan data of rows of MCUs [from, to): whole restart intervals, their markers
    // numbered from the first.
    void AppendIntervals(int from, int to, std::vector<std::uint8_t>& stream) const {
        const JpegPieceLayout& l = *m_layout;
        const std::size_t first = std::size_t(std::int64_t(from) * l.mcusPerRow / l.interval);
        const std::size_t end = std::size_t((std::int64_t(to) * l.mcusPerRow + l.interval - 1) / l.interval);
        const std::size_t begin = first == 0 ? l.scanData : l.markers[first - 1] + 2;
        const std::size_t stop = end - 1 < l.markers.size() ? l.markers[end - 1] : l.scanEnd;
        const std::size_t at = stream.size();
        stream.insert(stream.end(), l.bytes.begin() + std::ptrdiff_t(begin), l.bytes.begin() + std::ptrdiff_t(stop));
        for (std::size_t m = first; m + 1 < end; ++m)
            stream[at + (l.markers[m] - begin) + 1] = std::uint8_t(kRst0 + (m - first) % 8);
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

    const std::shared_ptr<const JpegPieceLayout> m_layout;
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
    std::unique_ptr<JpegScan> m_onePass;  // after a piece failed
    std::vector<std::uint8_t> m_onePassRow;
    std::thread m_indexer;
    std::vector<std::thread> m_helpers;  // last: started once everything they use exists
};

}  // namespace

std::unique_ptr<RowReader> OpenJpegPieceRows(std::shared_ptr<const JpegPieceLayout> layout,
                                               const JpegHeader& header, int num, int x, int width, int firstRow,
                                               int threads) {
    if (!layout || threads < 2 || num < 1 || num > kJpegScaleDenom) return nullptr;
    const Size size = JpegScaledSize(header.width, header.height, num);
    if (x < 0 || width <= 0 || std::int64_t(x) + width > size.width || firstRow < 0 || firstRow >= size.height)
        return nullptr;
    auto reader = std::make_unique<JpegPieceRowReader>(std::move(layout), header, num, x, width);
    if (!reader->Open(firstRow, threads)) return nullptr;
    return reader;
}

}  // namespace imaging
