/*
 * Pulls a picture's rows in bands, converts them to the pixel format a writer needs, and can
 * colour them or read them ahead on the way. BandReader takes rows from the source's RowReader, or
 * rectangle by rectangle through CopyPixels when there is none. A source wrapped by WithRowColor
 * can still be read in sequence, because the wrapper passes OpenRows on to its input.
 * BandPrefetcher runs a BandReader on a second thread and swaps two buffers with the writer; the
 * mutex guards who holds which buffer, while the pixels themselves are handled outside it.
 */
#include "platform/imaging/band_reader.h"

#include "platform/imaging/format_converter.h"
#include "platform/imaging/thread_split.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

namespace imaging {
namespace {

constexpr std::size_t kBandBytes = std::size_t(4) << 20;

std::size_t RowBytes(int width, PixelFormat format) {
    return std::size_t(width) * std::size_t(BitsPerPixel(format) / 8);
}

// Grows the buffer but never shrinks it, so one buffer serves band after band. The bytes resize
// adds are zero, which is where the zeroed row padding of the prefetcher's buffers comes from.
bool Resize(std::vector<std::uint8_t>& v, std::size_t bytes) {
    try {
        if (v.size() < bytes) v.resize(bytes);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Converts `rows` rows of `in` (tightly packed, `inFormat`) to BGRA32 in `out` and applies the
// colour function, on several cores for a large band. False when out of memory.
bool ColorRows(const std::uint8_t* in, PixelFormat inFormat, int width, int rows, const RowColorFunction& color,
               std::uint8_t* out, std::size_t outStride) {
    const std::size_t inBytes = RowBytes(width, inFormat);
    // Atomic because parts of the band may run on different threads. A part that gets no scratch
    // row leaves its rows unwritten, so the whole band then counts as failed.
    std::atomic<bool> ok{true};
    SplitRows(rows, std::int64_t(width) * 16, [&](int begin, int end) {
        // Local to the part: a shared scratch row would be overwritten by parts running at the
        // same time.
        std::vector<std::uint8_t> bgra;
        if (inFormat != PixelFormat::BGRA32 && !Resize(bgra, RowBytes(width, PixelFormat::BGRA32))) {
            ok = false;
            return;
        }
        for (int y = begin; y < end; ++y) {
            const std::uint8_t* from = in + std::size_t(y) * inBytes;
            if (inFormat != PixelFormat::BGRA32) {
                ConvertRow(from, inFormat, bgra.data(), PixelFormat::BGRA32, width);
                from = bgra.data();
            }
            color(from, out + std::size_t(y) * outStride, width);
        }
    });
    return ok;
}

class ColoredRowReader final : public RowReader {
public:
    ColoredRowReader(std::unique_ptr<RowReader> input, PixelFormat format, int width, RowColorFunction color)
        : m_input(std::move(input)), m_format(format), m_width(width), m_color(std::move(color)) {}
    bool ReadRows(int count, std::size_t stride, std::uint8_t* buffer) override {
        const std::size_t inBytes = RowBytes(m_width, m_format);
        // The input rows are packed tightly because ColorRows steps through them by RowBytes; the
        // caller's stride applies to the output alone.
        if (!Resize(m_band, inBytes * std::size_t(count)) || !m_input->ReadRows(count, inBytes, m_band.data()))
            return false;
        return ColorRows(m_band.data(), m_format, m_width, count, m_color, buffer, stride);
    }
    bool SkipRows(int count) override { return m_input->SkipRows(count); }

private:
    std::unique_ptr<RowReader> m_input;
    PixelFormat m_format;
    int m_width;
    RowColorFunction m_color;
    std::vector<std::uint8_t> m_band;
};

class ColoredSource final : public BitmapSource, public RowSequence {
public:
    ColoredSource(BitmapSourcePtr input, RowColorFunction color) : m_input(std::move(input)), m_color(std::move(color)) {}

    Size GetSize() const override { return m_input->GetSize(); }
    PixelFormat GetPixelFormat() const override { return PixelFormat::BGRA32; }

    bool CopyPixels(const Rect* rect, std::size_t stride, std::size_t bufferSize, std::uint8_t* buffer) override {
        const Size size = GetSize();
        const Rect r = rect ? *rect : Rect{0, 0, size.width, size.height};
        const std::size_t outBytes = RowBytes(r.width, PixelFormat::BGRA32);
        // The last row needs only its pixels, not a full stride: 10 x 3 pixels at stride 64 take 2
        // * 64 + 40 = 168 bytes. Whether the rectangle lies inside the picture is left to the
        // input's CopyPixels.
        if (!buffer || r.width <= 0 || r.height <= 0 || stride < outBytes ||
            ByteCount(stride, std::uint64_t(r.height - 1)) + outBytes > bufferSize)
            return false;
        const PixelFormat inFormat = m_input->GetPixelFormat();
        const std::size_t inBytes = RowBytes(r.width, inFormat);
        std::vector<std::uint8_t> in;
        if (!Resize(in, inBytes * std::size_t(r.height)) ||
            !m_input->CopyPixels(&r, inBytes, in.size(), in.data()))
            return false;
        return ColorRows(in.data(), inFormat, r.width, r.height, m_color, buffer, stride);
    }

    // A nullptr result sends BandReader back to CopyPixels. The reader gets a copy of the colour
    // function but no share in the input, so keep this source alive while reading.
    std::unique_ptr<RowReader> OpenRows(int x, int width, int firstRow) override {
        auto* sequence = dynamic_cast<RowSequence*>(m_input.get());
        if (!sequence) return nullptr;
        std::unique_ptr<RowReader> input = sequence->OpenRows(x, width, firstRow);
        if (!input) return nullptr;
        return std::make_unique<ColoredRowReader>(std::move(input), m_input->GetPixelFormat(), width, m_color);
    }

private:
    BitmapSourcePtr m_input;
    RowColorFunction m_color;
};

}  // namespace

// A null input or one ConvertRow cannot handle also comes back unchanged, so a caller must not
// take BGRA32 for granted.
BitmapSourcePtr WithRowColor(BitmapSourcePtr input, RowColorFunction color) {
    if (!input || !color || !IsConvertibleFormat(input->GetPixelFormat())) return input;
    return std::make_shared<ColoredSource>(std::move(input), std::move(color));
}

BandReader::BandReader(BitmapSource& source, PixelFormat format)
    : m_source(source), m_format(format), m_size(source.GetSize()), m_sourceFormat(source.GetPixelFormat()) {
    // A constructor returns nothing, so a bad format or empty picture is remembered here and the
    // first Read fails.
    if (!IsConvertibleFormat(m_format) || !IsConvertibleFormat(m_sourceFormat) || m_size.width <= 0 ||
        m_size.height <= 0)
        m_failed = true;
}

int BandReader::SuggestedRows(std::size_t bytesPerRow) const {
    // At 12000 bytes a row this gives 4194304 / 12000 = 349 rows; at 1000000 bytes the quotient is
    // 4 and the minimum of 16 applies. The picture's height then caps either.
    const std::size_t rows = std::max<std::size_t>(16, kBandBytes / std::max<std::size_t>(1, bytesPerRow));
    return int(std::min<std::size_t>(rows, std::size_t(std::max(1, m_size.height))));
}

bool BandReader::ReadSource(int rows, std::uint8_t* buffer, std::size_t stride) {
    if (!m_triedRows) {
        // Set before asking, so a source without sequential rows is asked once and not again for
        // every band.
        m_triedRows = true;
        if (auto* sequence = dynamic_cast<RowSequence*>(&m_source)) m_rows = sequence->OpenRows(0, m_size.width, m_next);
    }
    if (m_rows) return m_rows->ReadRows(rows, stride, buffer);
    const Rect band{0, m_next, m_size.width, rows};
    return m_source.CopyPixels(&band, stride, stride * std::size_t(rows - 1) + RowBytes(m_size.width, m_sourceFormat),
                               buffer);
}

bool BandReader::Read(int rows, std::uint8_t* buffer, std::size_t stride) {
    // Asking for more rows than are left copies none of them and ends the reader, so the caller
    // has to shorten the last band itself.
    if (m_failed || rows <= 0 || rows > m_size.height - m_next || !buffer) {
        m_failed = true;
        return false;
    }
    const int width = m_size.width;
    bool ok = true;
    // With equal formats the rows go straight into the caller's buffer and m_band stays unused.
    if (m_sourceFormat == m_format) {
        ok = ReadSource(rows, buffer, stride);
    } else {
        const std::size_t inBytes = RowBytes(width, m_sourceFormat);
        ok = Resize(m_band, inBytes * std::size_t(rows)) && ReadSource(rows, m_band.data(), inBytes);
        if (ok) {
            SplitRows(rows, width, [&](int begin, int end) {
                for (int y = begin; y < end; ++y)
                    ConvertRow(m_band.data() + std::size_t(y) * inBytes, m_sourceFormat,
                               buffer + std::size_t(y) * stride, m_format, width);
            });
        }
    }
    if (!ok) {
        m_failed = true;
        return false;
    }
    // Moves on only after success, as it is also the top of the next rectangle when there is no
    // row reader.
    m_next += rows;
    return true;
}

// rowsIn passes each buffer around: 0 lets the thread fill it, a positive count lets the writer
// take it, -1 means the writer is using it.
struct BandPrefetcher::Shared {
    BandReader& reader;
    int bandRows;
    std::size_t stride;
    int height;
    std::vector<std::uint8_t> buffers[2];
    int rowsIn[2] = {0, 0};  // rows a filled buffer holds; 0: empty
    bool failed = false;     // the reader failed or a buffer could not be had
    bool stop = false;       // the writer is done, early or not
    bool finished = false;   // every band has been read
    int next = 0;            // the buffer the writer takes next
    std::mutex mutex;
    std::condition_variable changed;
    std::thread thread;

    Shared(BandReader& r, int rows, std::size_t s) : reader(r), bandRows(rows), stride(s), height(r.GetSize().height) {}

    void Run() {
        int y = 0;
        // Both sides start at buffer 0 and alternate, which keeps the bands in picture order.
        for (int b = 0; y < height; b ^= 1) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return stop || rowsIn[b] == 0; });
                if (stop) return;
            }
            const int rows = std::min(bandRows, height - y);
            // Read without the lock, so the writer can go on with the other buffer. Nobody else
            // touches this one while its rowsIn is 0.
            const bool ok = Resize(buffers[b], stride * std::size_t(rows)) && reader.Read(rows, buffers[b].data(), stride);
            std::lock_guard<std::mutex> lock(mutex);
            if (!ok) {
                failed = true;
                changed.notify_all();
                return;
            }
            rowsIn[b] = rows;
            y += rows;
            finished = y >= height;
            changed.notify_all();
        }
    }
};

BandPrefetcher::BandPrefetcher(BandReader& reader, int bandRows, std::size_t stride)
    : m_shared(std::make_unique<Shared>(reader, std::max(1, bandRows), stride)) {
    m_shared->thread = std::thread([s = m_shared.get()] { s->Run(); });
}

BandPrefetcher::~BandPrefetcher() {
    {
        // Changed under the lock so the thread cannot miss it between testing its condition and
        // going to sleep. A band being read is finished first, and the join must come before
        // Shared is freed.
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->stop = true;
    }
    m_shared->changed.notify_all();
    m_shared->thread.join();
}

std::uint8_t* BandPrefetcher::Next(int* rows) {
    Shared& s = *m_shared;
    std::unique_lock<std::mutex> lock(s.mutex);
    // The buffer handed out last is free again.
    const int previous = s.next ^ 1;
    // Only -1 is released: on the first call the other buffer may already hold the second band,
    // which must not be dropped.
    if (s.rowsIn[previous] < 0) {
        s.rowsIn[previous] = 0;
        s.changed.notify_all();
    }
    s.changed.wait(lock, [&] { return s.rowsIn[s.next] > 0 || s.failed || (s.finished && s.rowsIn[s.next] == 0); });
    // Tested by row count and not by `failed`, so a band read before the failure is still handed
    // out.
    if (s.rowsIn[s.next] <= 0) return nullptr;
    *rows = s.rowsIn[s.next];
    s.rowsIn[s.next] = -1;  // with the writer
    std::uint8_t* band = s.buffers[s.next].data();
    s.next ^= 1;
    return band;
}

}  // namespace imaging
