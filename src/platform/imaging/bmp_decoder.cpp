#include "platform/imaging/bmp_decoder.h"

#include "platform/imaging/memory_bitmap.h"
#include "platform/imaging/scaler_rows.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>
#include <new>

namespace imaging {
namespace {

enum Compression : std::uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3, kAlphaBitfields = 6 };

// The longest side we accept. Wider than any real panorama, and a header cannot make us walk
// billions of rows that the file does not hold.
constexpr std::int64_t kMaxSide = std::int64_t(1) << 20;

struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    void Set(std::uint32_t m) {
        mask = m;
        shift = m ? std::countr_zero(m) : 0;
        bits = m ? std::min(std::popcount(m >> shift), 32) : 0;
    }
    std::uint8_t Extract(std::uint32_t v) const {
        if (bits == 0) return 0;
        const std::uint32_t raw = (v & mask) >> shift;
        if (bits >= 8) return std::uint8_t(raw >> (bits - 8));
        const std::uint32_t max = (1u << bits) - 1;
        return std::uint8_t((raw * 255 + max / 2) / max);
    }
};

struct DibInfo {
    int width = 0;
    int height = 0;  // rows of the colour image
    bool topDown = false;
    int bpp = 0;
    std::uint32_t compression = kRgb;
    Channel red, green, blue, alpha;
    std::vector<std::uint8_t> palette;  // B, G, R triples
    std::uint64_t dataOffset = 0;       // of the colour rows, within the range
    std::uint64_t rowStride = 0;        // stored bytes a row (uncompressed)
    std::uint64_t dataLength = 0;       // bytes available from dataOffset to the range end
    bool iconImage = false;
    std::uint64_t maskOffset = 0;  // icon images: the AND mask after the colour rows
    std::uint64_t maskStride = 0;
    bool hasMask = false;
    PixelFormat format = PixelFormat::Unknown;
};

bool ValidBpp(int bpp) { return bpp == 1 || bpp == 2 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32; }

// Parses the info header, masks and palette found at `headerPos` of the range.
// `pixelOffset`: where the file header says the pixels start (0 for a bare DIB: right after the palette).
bool ParseDib(const FileRange& range, std::uint64_t headerPos, std::uint64_t pixelOffset, bool iconImage,
              DibInfo& info) {
    std::uint8_t h[124] = {};
    if (!range.ReadAt(headerPos, 4, h)) return false;
    const std::uint32_t headerSize = ReadLE32(h);
    const bool core = headerSize == 12;
    if (!core && (headerSize < 16 || headerSize > 1024)) return false;
    const std::size_t readable = std::min<std::size_t>(headerSize, sizeof h);
    if (!range.ReadAt(headerPos, readable, h)) return false;
    std::int64_t width, height;
    int planes;
    if (core) {
        width = ReadLE16(h + 4);
        height = ReadLE16(h + 6);
        planes = ReadLE16(h + 8);
        info.bpp = ReadLE16(h + 10);
    } else {
        width = std::int32_t(ReadLE32(h + 4));
        height = std::int32_t(ReadLE32(h + 8));
        planes = ReadLE16(h + 12);
        info.bpp = ReadLE16(h + 14);
        info.compression = headerSize >= 20 ? ReadLE32(h + 16) : kRgb;
    }
    (void)planes;  // some writers put 0 here; the rest of the header decides
    if (!ValidBpp(info.bpp)) return false;
    if (width <= 0 || height == 0 || width > INT32_MAX) return false;
    if (height < 0) {
        info.topDown = true;
        height = -height;
    }
    if (iconImage) {
        // The height covers the colour rows and the mask rows.
        height /= 2;
        info.topDown = false;
    }
    if (height <= 0 || height > INT32_MAX) return false;
    if (width > kMaxSide || height > kMaxSide) return false;
    info.width = int(width);
    info.height = int(height);
    info.iconImage = iconImage;

    std::uint64_t pos = headerPos + headerSize;
    std::uint32_t masks[4] = {0, 0, 0, 0};
    bool haveMasks = false;
    if (info.compression == kBitfields || info.compression == kAlphaBitfields) {
        if (info.bpp != 16 && info.bpp != 32) return false;
        const int count = info.compression == kAlphaBitfields ? 4 : 3;
        if (headerSize >= 52) {
            for (int i = 0; i < 4 && 40 + i * 4 + 4 <= int(headerSize); ++i) masks[i] = ReadLE32(h + 40 + i * 4);
            if (headerSize < 56 && count == 3) masks[3] = 0;
        } else {
            std::uint8_t m[16];
            if (!range.ReadAt(pos, std::size_t(count) * 4, m)) return false;
            for (int i = 0; i < count; ++i) masks[i] = ReadLE32(m + i * 4);
            pos += std::uint64_t(count) * 4;
        }
        haveMasks = true;
    } else if (info.compression == kRle8) {
        if (info.bpp != 8 || info.topDown) return false;
    } else if (info.compression == kRle4) {
        if (info.bpp != 4 || info.topDown) return false;
    } else if (info.compression != kRgb) {
        return false;  // JPEG/PNG inside a BMP and other rarities
    }
    if (!haveMasks) {
        if (info.bpp == 16) {
            masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
        } else if (info.bpp == 32) {
            masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
            // Icons keep alpha in the fourth byte; a BI_RGB bitmap's fourth byte is unused,
            // unless a version 4/5 header names an alpha mask.
            if (iconImage) masks[3] = 0xFF000000u;
            else if (headerSize >= 56) masks[3] = ReadLE32(h + 52);
        }
    }
    if ((info.bpp == 16 || info.bpp == 32) && (masks[0] | masks[1] | masks[2]) == 0) return false;
    if (info.bpp == 16) {
        for (auto& m : masks) m &= 0xFFFF;
    }
    info.red.Set(masks[0]);
    info.green.Set(masks[1]);
    info.blue.Set(masks[2]);
    info.alpha.Set(masks[3]);

    if (info.bpp <= 8) {
        std::uint32_t colors = core ? 0 : (headerSize >= 36 ? ReadLE32(h + 32) : 0);
        const std::uint32_t maxColors = 1u << info.bpp;
        if (colors == 0 || colors > maxColors) colors = maxColors;
        const int entry = core ? 3 : 4;
        // A palette cut short by the pixel offset keeps the entries that are there.
        if (pixelOffset > pos) colors = std::uint32_t(std::min<std::uint64_t>(colors, (pixelOffset - pos) / entry));
        std::vector<std::uint8_t> raw(std::size_t(colors) * entry);
        if (!raw.empty() && !range.ReadAt(pos, raw.size(), raw.data())) return false;
        info.palette.resize(std::size_t(maxColors) * 3, 0);  // missing entries are black
        for (std::uint32_t i = 0; i < colors; ++i) std::memcpy(&info.palette[i * 3], &raw[i * entry], 3);
        pos += raw.size();
    }
    info.dataOffset = pixelOffset ? pixelOffset : pos;
    if (info.dataOffset >= range.length) return false;
    info.dataLength = range.length - info.dataOffset;
    info.rowStride = (std::uint64_t(info.width) * std::uint64_t(info.bpp) + 31) / 32 * 4;
    // Uncompressed rows are where the header says: a file that does not hold even one of them
    // has no picture, whatever size it claims.
    const bool rle = info.compression == kRle4 || info.compression == kRle8;
    if (!rle && info.dataLength < (std::uint64_t(info.width) * std::uint64_t(info.bpp) + 7) / 8) return false;
    if (iconImage) {
        info.maskStride = (std::uint64_t(info.width) + 31) / 32 * 4;
        info.maskOffset = info.dataOffset + info.rowStride * std::uint64_t(info.height);
        // Icons with 32-bit colour carry real alpha; their mask only matters when the alpha is empty.
        // A mask cut short applies to the rows it reaches.
        info.hasMask = info.bpp < 32 && info.maskOffset < range.length;
    }
    const bool alpha = info.alpha.bits > 0 || info.hasMask;
    info.format = alpha ? PixelFormat::BGRA32 : PixelFormat::BGR24;
    return PixelsFit(info.width, info.height, BitsPerPixel(info.format));
}

// The stored bytes [first, end) of a row that hold pixels [x0, x0 + count).
void RowSpan(const DibInfo& info, int x0, int count, std::uint64_t& first, std::uint64_t& end) {
    first = std::uint64_t(x0) * std::uint64_t(info.bpp) / 8;
    end = (std::uint64_t(x0 + count) * std::uint64_t(info.bpp) + 7) / 8;
}

// Converts stored pixels [x0, x0 + count) of one uncompressed row to BGR24 or BGRA32;
// `row` holds the row's bytes from byte `first` on.
void ConvertRow(const DibInfo& info, const std::uint8_t* row, std::uint64_t first, int x0, int count,
                std::uint8_t* out) {
    const int outBytes = info.format == PixelFormat::BGRA32 ? 4 : 3;
    const std::size_t pixelBytes = std::size_t(info.bpp / 8);
    for (int i = 0; i < count; ++i, out += outBytes) {
        const int x = x0 + i;
        std::uint8_t b, g, r, a = 255;
        if (info.bpp <= 8) {
            const std::size_t bit = std::size_t(std::uint64_t(x) * info.bpp - first * 8);
            const int index = (row[bit / 8] >> (8 - info.bpp - int(bit % 8))) & ((1 << info.bpp) - 1);
            const std::uint8_t* c = &info.palette[std::size_t(index) * 3];
            b = c[0], g = c[1], r = c[2];
        } else if (info.bpp == 24) {
            const std::uint8_t* p = row + std::size_t(i) * 3;
            b = p[0], g = p[1], r = p[2];
        } else {
            const std::uint8_t* p = row + std::size_t(i) * pixelBytes;
            const std::uint32_t v = info.bpp == 16 ? ReadLE16(p) : ReadLE32(p);
            r = info.red.Extract(v), g = info.green.Extract(v), b = info.blue.Extract(v);
            if (info.alpha.bits) a = info.alpha.Extract(v);
        }
        out[0] = b, out[1] = g, out[2] = r;
        if (outBytes == 4) out[3] = a;
    }
}

// Where an RLE stream stands: the next code at `pos`, the pen at (x, y) in stored rows.
struct RleState {
    std::uint32_t pos = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// Runs the RLE4/RLE8 codes of `data` from `state` until the pen passes stored row `storedEnd`
// or the stream ends, calling put(x, y, index) for every pixel drawn and arrived(state) each
// time the pen enters a row further up (an end of line or a delta).
template <typename Put, typename Arrived>
void RunRle(const DibInfo& info, const std::vector<std::uint8_t>& data, RleState state, std::int64_t storedEnd, Put&& put,
            Arrived&& arrived) {
    const bool rle4 = info.compression == kRle4;
    std::size_t i = state.pos;
    std::int64_t x = state.x, y = state.y;
    while (i + 1 < data.size() && y < storedEnd) {
        const std::uint8_t n = data[i], v = data[i + 1];
        i += 2;
        if (n > 0) {  // a run
            for (int k = 0; k < n; ++k, ++x) put(x, y, rle4 ? std::uint8_t(k % 2 ? v & 0x0F : v >> 4) : v);
        } else if (v == 0) {  // end of line
            x = 0;
            ++y;
            arrived(RleState{std::uint32_t(i), 0, std::int32_t(std::min<std::int64_t>(y, INT32_MAX))});
        } else if (v == 1) {  // end of bitmap
            break;
        } else if (v == 2) {  // delta
            if (i + 1 >= data.size()) break;
            x += data[i];
            const int dy = data[i + 1];
            i += 2;
            if (dy) {
                y += dy;
                arrived(RleState{std::uint32_t(i), std::int32_t(std::min<std::int64_t>(x, INT32_MAX)),
                                 std::int32_t(std::min<std::int64_t>(y, INT32_MAX))});
            }
        } else {  // v literal pixels, padded to a 16-bit boundary
            const std::size_t bytes = rle4 ? (std::size_t(v) + 1) / 2 : v;
            if (i + bytes > data.size()) break;
            for (int k = 0; k < v; ++k, ++x)
                put(x, y, rle4 ? std::uint8_t(k % 2 ? data[i + k / 2] & 0x0F : data[i + k / 2] >> 4) : data[i + k]);
            i += (bytes + 1) & ~std::size_t(1);
        }
    }
}

// An RLE picture's codes, read once, and where the stream stands as it enters each stored row,
// so a band of rows is expanded from its own place in the stream instead of from the start.
struct RleIndex {
    std::vector<std::uint8_t> data;
    std::vector<RleState> rowStart;  // one a stored row; rows the stream never enters repeat the end
    bool ok = false;

    bool Build(const DibInfo& info, const FileRange& range) {
        const FileRange pixels{range.stream, range.offset + info.dataOffset, info.dataLength};
        try {
            if (!pixels.ReadAll(data)) return false;
            rowStart.assign(std::size_t(info.height), RleState{std::uint32_t(data.size()), 0, info.height});
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (data.size() > UINT32_MAX) return false;
        rowStart[0] = RleState{};
        std::int64_t next = 1;  // the first row without its place yet
        RunRle(info, data, RleState{}, info.height, [](std::int64_t, std::int64_t, std::uint8_t) {},
               [&](const RleState& s) {
                   for (; next <= s.y && next < info.height; ++next) rowStart[std::size_t(next)] = s;
               });
        ok = true;
        return true;
    }
};

// Expands the RLE codes into one palette index a pixel of the rectangle `r` (picture rows,
// top first). Pixels the stream skips or never reaches keep index 0; `drawn` tells for each
// row of the rectangle whether any pixel of it was drawn.
bool DecodeRle(const DibInfo& info, const RleIndex& index, const Rect& r, std::vector<std::uint8_t>& indices,
               std::vector<std::uint8_t>& drawn) {
    try {
        indices.assign(std::size_t(r.width) * std::size_t(r.height), 0);
        drawn.assign(std::size_t(r.height), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Stored rows run bottom-up: the rectangle covers stored rows [storedFirst, storedEnd).
    const std::int64_t storedFirst = std::int64_t(info.height) - r.y - r.height;
    const std::int64_t storedEnd = std::int64_t(info.height) - r.y;
    RunRle(info, index.data, index.rowStart[std::size_t(storedFirst)], storedEnd,
           [&](std::int64_t x, std::int64_t y, std::uint8_t v) {
               if (y >= storedFirst && y < storedEnd && x >= r.x && x < std::int64_t(r.x) + r.width) {
                   const std::size_t row = std::size_t(storedEnd - 1 - y);
                   indices[row * std::size_t(r.width) + std::size_t(x - r.x)] = v;
                   drawn[row] = 1;
               }
           },
           [](const RleState&) {});
    return true;
}

// Fills `count` pixels of `bytes` each with the first pixel's value, doubling the copy.
void RepeatPixel(std::uint8_t* out, int count, std::size_t bytes) {
    std::size_t done = bytes;
    const std::size_t total = std::size_t(count) * bytes;
    while (done < total) {
        const std::size_t n = std::min(done, total - done);
        std::memcpy(out + done, out, n);
        done += n;
    }
}

class DibFrame final : public BitmapFrame, public RowSequence {
public:
    DibFrame(FileRange range, DibInfo info) : m_range(std::move(range)), m_info(std::move(info)) {}
    Size GetSize() const override { return {m_info.width, m_info.height}; }
    PixelFormat GetPixelFormat() const override { return m_info.format; }
    bool CopyPixels(const Rect* rect, std::size_t stride, std::size_t bufferSize, std::uint8_t* buffer) override;
    std::unique_ptr<RowReader> OpenRows(int x, int width, int firstRow) override;

private:
    bool CopyRle(const Rect& r, std::size_t stride, std::uint8_t* buffer);
    bool ApplyMask(const Rect& r, std::size_t stride, std::uint8_t* buffer) const;
    // Whether every alpha byte of a 32-bit icon image is zero; decided once for the whole image,
    // so every rectangle of it agrees.
    bool AlphaAllZero() {
        std::call_once(m_alphaOnce, [this] {
            std::vector<std::uint8_t> row;
            try {
                row.resize(std::size_t(m_info.rowStride));
            } catch (const std::bad_alloc&) {
                return;
            }
            bool any = false;
            for (int y = 0; y < m_info.height && !any; ++y) {
                const std::uint64_t at = m_info.dataOffset + std::uint64_t(y) * m_info.rowStride;
                if (!m_range.ReadAt(at, row.size(), row.data())) break;
                for (int x = 0; x < m_info.width && !any; ++x)
                    any = m_info.alpha.Extract(ReadLE32(&row[std::size_t(x) * 4])) != 0;
            }
            m_alphaAllZero = !any;
        });
        return m_alphaAllZero;
    }
    const RleIndex& Rle() {
        std::call_once(m_rleOnce, [this] { m_rle.Build(m_info, m_range); });
        return m_rle;
    }
    FileRange m_range;
    DibInfo m_info;
    std::once_flag m_alphaOnce;
    bool m_alphaAllZero = false;
    std::once_flag m_rleOnce;
    RleIndex m_rle;
};

// Rows of a DIB frame top to bottom, a band at a time: a scaler then holds only its filter
// window of a picture that may claim far more rows than memory.
class DibRows final : public RowReader {
public:
    DibRows(DibFrame& frame, int x, int width, int next) : m_frame(frame), m_x(x), m_width(width), m_next(next) {}
    bool ReadRows(int count, std::size_t stride, std::uint8_t* buffer) override {
        if (count == 0) return true;
        if (count < 0 || std::int64_t(m_next) + count > m_frame.GetSize().height) return false;
        const Rect r{m_x, m_next, m_width, count};
        const std::size_t rowBytes = std::size_t(m_width) * std::size_t(BitsPerPixel(m_frame.GetPixelFormat()) / 8);
        if (!m_frame.CopyPixels(&r, stride, std::size_t(ByteCount(stride, std::uint64_t(count - 1))) + rowBytes, buffer))
            return false;
        m_next += count;
        return true;
    }
    bool SkipRows(int count) override {
        if (count < 0 || std::int64_t(m_next) + count > m_frame.GetSize().height) return false;
        m_next += count;
        return true;
    }

private:
    DibFrame& m_frame;
    int m_x;
    int m_width;
    int m_next;
};

std::unique_ptr<RowReader> DibFrame::OpenRows(int x, int width, int firstRow) {
    if (x < 0 || width <= 0 || firstRow < 0 || std::int64_t(x) + width > m_info.width || firstRow >= m_info.height)
        return nullptr;
    return std::make_unique<DibRows>(*this, x, width, firstRow);
}

bool DibFrame::CopyRle(const Rect& r, std::size_t stride, std::uint8_t* buffer) {
    const RleIndex& index = Rle();
    if (!index.ok) return false;
    const std::size_t outBytes = std::size_t(BitsPerPixel(m_info.format) / 8);
    std::vector<std::uint8_t> indices, drawn;
    if (!DecodeRle(m_info, index, r, indices, drawn)) return false;
    for (int y = 0; y < r.height; ++y) {
        const std::uint8_t* src = &indices[std::size_t(y) * std::size_t(r.width)];
        std::uint8_t* out = buffer + std::size_t(y) * stride;
        const int count = drawn[std::size_t(y)] ? r.width : 1;  // a row the stream never drew is one colour
        for (int x = 0; x < count; ++x, out += outBytes) {
            std::memcpy(out, &m_info.palette[std::size_t(src[x]) * 3], 3);
            if (outBytes == 4) out[3] = 255;
        }
        if (!drawn[std::size_t(y)]) RepeatPixel(buffer + std::size_t(y) * stride, r.width, outBytes);
    }
    return m_info.hasMask ? ApplyMask(r, stride, buffer) : true;
}

bool DibFrame::CopyPixels(const Rect* rect, std::size_t stride, std::size_t bufferSize, std::uint8_t* buffer) {
    Rect r;
    if (!CheckCopyRequest(GetSize(), m_info.format, rect, stride, bufferSize, buffer, r)) return false;
    if (!PixelsFit(m_info.width, m_info.height, BitsPerPixel(m_info.format))) return false;
    if (m_info.compression == kRle4 || m_info.compression == kRle8) return CopyRle(r, stride, buffer);
    const std::size_t outBytes = std::size_t(BitsPerPixel(m_info.format) / 8);
    // Rows the file does not contain (it ends early) come out blank: black, and transparent
    // where there is alpha. A row that was there when the file was opened but cannot be read
    // now fails the call. Only the bytes of the requested columns are read.
    std::uint64_t first = 0, end = 0;
    RowSpan(m_info, r.x, r.width, first, end);
    std::vector<std::uint8_t> row;
    try {
        row.resize(std::size_t(end - first));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // An icon whose alpha bytes are all zero was drawn with its AND mask only.
    const bool maskOnly = m_info.iconImage && m_info.bpp == 32 && m_info.format == PixelFormat::BGRA32 && AlphaAllZero();
    for (int y = 0; y < r.height; ++y) {
        const int picY = r.y + y;
        const std::uint64_t stored = m_info.topDown ? std::uint64_t(picY) : std::uint64_t(m_info.height - 1 - picY);
        const std::uint64_t at = m_info.dataOffset + stored * m_info.rowStride;
        std::uint8_t* out = buffer + std::size_t(y) * stride;
        if (at + end > m_range.length) {
            std::memset(out, 0, std::size_t(r.width) * outBytes);
            continue;
        }
        if (!m_range.ReadAt(at + first, row.size(), row.data())) return false;
        ConvertRow(m_info, row.data(), first, r.x, r.width, out);
        if (maskOnly)
            for (int x = 0; x < r.width; ++x) out[std::size_t(x) * 4 + 3] = 255;
    }
    return m_info.hasMask || maskOnly ? ApplyMask(r, stride, buffer) : true;
}

bool DibFrame::ApplyMask(const Rect& r, std::size_t stride, std::uint8_t* buffer) const {
    const std::size_t first = std::size_t(r.x) / 8, end = (std::size_t(r.x) + std::size_t(r.width) + 7) / 8;
    std::vector<std::uint8_t> row;
    try {
        row.resize(end - first);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int y = 0; y < r.height; ++y) {
        const std::uint64_t stored = std::uint64_t(m_info.height - 1 - (r.y + y));
        const std::uint64_t at = m_info.maskOffset + stored * m_info.maskStride + first;
        // A mask row the file does not hold leaves the colour row as it came.
        if (at + row.size() > m_range.length) continue;
        if (!m_range.ReadAt(at, row.size(), row.data())) return false;
        std::uint8_t* out = buffer + std::size_t(y) * stride;
        for (int x = 0; x < r.width; ++x) {
            const std::size_t px = std::size_t(r.x + x);
            const bool transparent = (row[px / 8 - first] >> (7 - px % 8)) & 1;
            out[std::size_t(x) * 4 + 3] = transparent ? 0 : 255;
        }
    }
    return true;
}

class BmpDecoder final : public BitmapDecoder {
public:
    explicit BmpDecoder(BitmapFramePtr frame) : m_frame(std::move(frame)) {}
    ContainerFormat GetContainerFormat() const override { return ContainerFormat::Bmp; }
    int GetFrameCount() const override { return 1; }
    BitmapFramePtr GetFrame(int index) override { return index == 0 ? m_frame : nullptr; }

private:
    BitmapFramePtr m_frame;
};

}  // namespace

bool LooksLikeDib(const std::uint8_t* d, std::size_t n) {
    if (n < 16) return false;
    const std::uint32_t size = ReadLE32(d);
    if (size == 12) return ReadLE16(d + 8) == 1 && ValidBpp(ReadLE16(d + 10));
    if (size != 40 && size != 52 && size != 56 && size != 108 && size != 124) return false;
    return ReadLE16(d + 12) == 1 && ValidBpp(ReadLE16(d + 14));
}

BitmapFramePtr OpenDibFrame(const FileRange& range, bool iconImage) {
    DibInfo info;
    if (!ParseDib(range, 0, 0, iconImage, info)) return nullptr;
    return std::make_shared<DibFrame>(range, std::move(info));
}

BitmapDecoderPtr OpenBmpDecoder(const FileRange& range) {
    std::uint8_t fileHeader[14];
    if (!range.ReadAt(0, 2, fileHeader)) return nullptr;
    DibInfo info;
    if (fileHeader[0] == 'B' && fileHeader[1] == 'M') {
        if (!range.ReadAt(0, 14, fileHeader)) return nullptr;
        std::uint64_t offBits = ReadLE32(fileHeader + 10);
        if (offBits < 14 + 12 || offBits >= range.length) offBits = 0;  // derive it from the headers
        if (!ParseDib(range, 14, offBits, false, info)) return nullptr;
    } else if (!ParseDib(range, 0, 0, false, info)) {
        return nullptr;
    }
    return std::make_shared<BmpDecoder>(std::make_shared<DibFrame>(range, std::move(info)));
}

}  // namespace imaging
