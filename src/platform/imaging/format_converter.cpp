/*
 * Converts pixel rows through a table of functions indexed by input and output format. A plain
 * template defines the result for every pair, and a few entries are replaced by faster versions
 * that must give identical bytes. Single rows and lazy sources both go through this table. The
 * lazy source asks its input for the same rectangle, converting inside the caller's buffer when
 * the output pixel is at least as large and through a temporary buffer otherwise.
 */
#include "platform/imaging/format_converter.h"

#include "platform/imaging/cpu_features.h"

#include "platform/imaging/thread_split.h"

#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#define GLIMMORA_CONVERTER_X86 1
#include <immintrin.h>
#endif

namespace imaging {

namespace {

struct AlphaTables {
    std::uint8_t premultiply[256][256];    // [a][c]
    std::uint8_t unpremultiply[256][256];  // [a][c]
    AlphaTables() {
        for (int a = 0; a < 256; ++a) {
            for (int c = 0; c < 256; ++c) {
                // Adding 127 before dividing rounds to nearest: c = 200 with a = 128 gives 25727 /
                // 255 = 100.
                premultiply[a][c] = std::uint8_t((c * a + 127) / 255);
                // The way back is lossy: 100 with a = 128 gives 25564 / 128 = 199, not 200. A
                // colour larger than its alpha would exceed 255, as 200 with a = 100 gives 510, so
                // it is clamped.
                unpremultiply[a][c] = a == 0 ? 0 : std::uint8_t(std::min(255, (c * 255 + a / 2) / a));
            }
        }
    }
};

const AlphaTables& Tables() {
    // A function-local static is built once even when several threads convert their first row
    // together.
    static const AlphaTables tables;
    return tables;
}

constexpr int BytesOf(PixelFormat f) {
    // Everything else counts as 4 bytes, Unknown too, so formats must be checked with IndexOf
    // before this size is used.
    return f == PixelFormat::Gray8 ? 1 : f == PixelFormat::BGR24 ? 3 : 4;
}

template <PixelFormat In, PixelFormat Out>
void ConvertRowT(const std::uint8_t* in, std::uint8_t* out, int width) {
    constexpr int ib = BytesOf(In);
    constexpr int ob = BytesOf(Out);
    const AlphaTables& t = Tables();
    // The pixel is read into locals completely before anything is written, which lets input and
    // output share memory.
    auto one = [&](int i) {
        const std::uint8_t* s = in + std::size_t(i) * ib;
        std::uint8_t b, g, r, a = 255;
        if constexpr (In == PixelFormat::Gray8) {
            b = g = r = s[0];
        } else {
            b = s[0];
            g = s[1];
            r = s[2];
            // For the other formats a stays 255, so the fourth byte of a BGR32 input is ignored.
            if constexpr (In == PixelFormat::BGRA32 || In == PixelFormat::PBGRA32) a = s[3];
        }
        if constexpr (In == PixelFormat::PBGRA32 && Out != PixelFormat::PBGRA32) {
            const std::uint8_t* u = t.unpremultiply[a];
            b = u[b];
            g = u[g];
            r = u[r];
        }
        // Formats without alpha pass through here with a = 255, where the table returns each
        // colour unchanged.
        if constexpr (In != PixelFormat::PBGRA32 && Out == PixelFormat::PBGRA32) {
            const std::uint8_t* p = t.premultiply[a];
            b = p[b];
            g = p[g];
            r = p[r];
        }
        std::uint8_t* d = out + std::size_t(i) * ob;
        if constexpr (Out == PixelFormat::Gray8) {
            d[0] = GrayOf(r, g, b);
        } else {
            d[0] = b;
            d[1] = g;
            d[2] = r;
            if constexpr (Out == PixelFormat::BGR32) d[3] = 255;
            else if constexpr (ob == 4) d[3] = a;
        }
    };
    // A wider output pixel lands on input that lies further right. From 3 to 4 bytes, pixel 1 is
    // written to bytes 4 to 7, which overlap input pixel 2 at bytes 6 to 8, so pixel 2 must be
    // done first.
    if constexpr (ob > ib) {
        for (int i = width - 1; i >= 0; --i) one(i);
    } else {
        for (int i = 0; i < width; ++i) one(i);
    }
}

// Faster forms of the conversions every picture goes through. Each gives the same bytes as
// ConvertRowT, which also does the pixels they leave.
#ifdef GLIMMORA_CONVERTER_X86
const bool kHasSsse3 = CpuHasSsse3();

// BGR24 -> BGR32/BGRA32, possibly in place: four pixels a step from the right end, so no
// step overwrites input bytes still to be read.
__attribute__((target("ssse3"))) void WidenBgrSsse3(const std::uint8_t* in, std::uint8_t* out, int width) {
    // Each -1 makes the shuffle write a zero byte, which the OR with `alpha` then turns into 255.
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    // The leftover pixels are at the left end and are converted last. Width 10 gives head 2: the
    // steps start at i = 6 and i = 2, then pixels 0 and 1 remain.
    const int head = width % 4;
    for (int i = width - 4; i >= head; i -= 4) {
        // A 16-byte load reads four bytes past the step's twelve; near the row's end those may
        // lie outside the row, so the last steps load through a copy.
        __m128i v;
        // With width 10 the row has 30 bytes. The step at i = 6 would read up to byte 34 and takes
        // the copy, while i = 2 ends at 22 and loads directly.
        if (3 * i + 16 <= 3 * width) {
            v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + std::size_t(i) * 3));
        } else {
            std::uint8_t bytes[16] = {};
            std::memcpy(bytes, in + std::size_t(i) * 3, 12);
            v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + std::size_t(i) * 4), _mm_or_si128(_mm_shuffle_epi8(v, spread), alpha));
    }
    ConvertRowT<PixelFormat::BGR24, PixelFormat::BGRA32>(in, out, head);
}
#endif

template <PixelFormat Out>
void WidenBgr(const std::uint8_t* in, std::uint8_t* out, int width) {
#ifdef GLIMMORA_CONVERTER_X86
    // The output format can be dropped here: BGR24 has no alpha, so BGR32 and BGRA32 both get 255
    // as their fourth byte.
    if (kHasSsse3) return WidenBgrSsse3(in, out, width);
#endif
    ConvertRowT<PixelFormat::BGR24, Out>(in, out, width);
}

// True when the four pixels at p are opaque (premultiplying them changes nothing).
inline bool Opaque4(const std::uint8_t* p) {
    std::uint32_t v[4];
    std::memcpy(v, p, 16);
    // Read as a little-endian number, a pixel has its alpha in the top byte. The AND keeps 0xFF
    // there only if all four alphas are 255; a single 254 makes the test fail.
    return (v[0] & v[1] & v[2] & v[3]) >= 0xFF000000u;
}

// BGRA32 <-> PBGRA32: opaque runs are copied, the rest go through the tables.
template <PixelFormat In, PixelFormat Out>
void AlphaRow(const std::uint8_t* in, std::uint8_t* out, int width) {
    int i = 0;
    for (; i + 4 <= width; i += 4) {
        const std::uint8_t* s = in + std::size_t(i) * 4;
        std::uint8_t* d = out + std::size_t(i) * 4;
        if (Opaque4(s)) {
            // When the row is converted in place the pixels are already where they belong, and
            // memcpy must not be given overlapping memory.
            if (s != d) std::memcpy(d, s, 16);
        } else {
            ConvertRowT<In, Out>(s, d, 4);
        }
    }
    // Takes the last zero to three pixels.
    ConvertRowT<In, Out>(in + std::size_t(i) * 4, out + std::size_t(i) * 4, width - i);
}

using RowFn = void (*)(const std::uint8_t*, std::uint8_t*, int);

// These numbers are positions in kRowFns, so their order must match the lists in RowsFrom and
// MakeRowFns. A mismatch would still compile and would pick the wrong conversion.
int IndexOf(PixelFormat f) {
    switch (f) {
    case PixelFormat::Gray8: return 0;
    case PixelFormat::BGR24: return 1;
    case PixelFormat::BGR32: return 2;
    case PixelFormat::BGRA32: return 3;
    case PixelFormat::PBGRA32: return 4;
    case PixelFormat::Unknown: break;
    }
    return -1;
}

template <PixelFormat In>
constexpr std::array<RowFn, 5> RowsFrom() {
    return {&ConvertRowT<In, PixelFormat::Gray8>, &ConvertRowT<In, PixelFormat::BGR24>,
            &ConvertRowT<In, PixelFormat::BGR32>, &ConvertRowT<In, PixelFormat::BGRA32>,
            &ConvertRowT<In, PixelFormat::PBGRA32>};
}

constexpr std::array<std::array<RowFn, 5>, 5> MakeRowFns() {
    std::array<std::array<RowFn, 5>, 5> fns = {RowsFrom<PixelFormat::Gray8>(), RowsFrom<PixelFormat::BGR24>(),
                                               RowsFrom<PixelFormat::BGR32>(), RowsFrom<PixelFormat::BGRA32>(),
                                               RowsFrom<PixelFormat::PBGRA32>()};
    // The first index is the input format and the second the output, as numbered by IndexOf.
    // Replacements must also work in place, because CopyPixels runs same-size and widening
    // conversions that way.
    fns[1][2] = &WidenBgr<PixelFormat::BGR32>;
    fns[1][3] = &WidenBgr<PixelFormat::BGRA32>;
    fns[3][4] = &AlphaRow<PixelFormat::BGRA32, PixelFormat::PBGRA32>;
    fns[4][3] = &AlphaRow<PixelFormat::PBGRA32, PixelFormat::BGRA32>;
    return fns;
}

constexpr std::array<std::array<RowFn, 5>, 5> kRowFns = MakeRowFns();

// Holds no pixels: each CopyPixels call pulls from the input again. The input must not be null,
// which ConvertSource checks before building one.
class FormatConverter final : public BitmapSource {
public:
    FormatConverter(BitmapSourcePtr input, PixelFormat format) : m_input(std::move(input)), m_format(format) {}

    Size GetSize() const override { return m_input->GetSize(); }
    PixelFormat GetPixelFormat() const override { return m_format; }

    bool CopyPixels(const Rect* rect, std::size_t stride, std::size_t bufferSize, std::uint8_t* buffer) override {
        const Size size = GetSize();
        const Rect r = rect ? *rect : Rect{0, 0, size.width, size.height};
        if (!buffer || r.x < 0 || r.y < 0 || r.width <= 0 || r.height <= 0) return false;
        if (std::int64_t(r.x) + r.width > size.width || std::int64_t(r.y) + r.height > size.height) return false;
        const PixelFormat inFormat = m_input->GetPixelFormat();
        const int inIndex = IndexOf(inFormat);
        const int outIndex = IndexOf(m_format);
        // This must come before the table lookup, where -1 would become a huge index.
        if (inIndex < 0 || outIndex < 0) return false;
        const RowFn fn = kRowFns[std::size_t(inIndex)][std::size_t(outIndex)];
        const std::size_t ib = std::size_t(BytesOf(inFormat));
        const std::size_t ob = std::size_t(BytesOf(m_format));
        const std::size_t outRow = std::size_t(r.width) * ob;
        if (stride < outRow || ByteCount(stride, std::uint64_t(r.height - 1)) + outRow > bufferSize) return false;

        if (ob >= ib) {
            // The input rows fit in the caller's rows: pull there and widen each row in place.
            const std::size_t inBytes = std::size_t(ByteCount(stride, std::uint64_t(r.height - 1))) + r.width * ib;
            if (!m_input->CopyPixels(&r, stride, inBytes, buffer)) return false;
            SplitRows(r.height, r.width, [&](int begin, int end) {
                for (int y = begin; y < end; ++y) fn(buffer + std::size_t(y) * stride, buffer + std::size_t(y) * stride, r.width);
            });
            return true;
        }
        // Input pixels are larger than output pixels here, so input rows may not fit the caller's
        // stride and need a buffer of their own.
        const std::size_t inStride = std::size_t(AlignedStride(r.width, int(ib) * 8));
        const std::size_t tempBytes = std::size_t(ByteCount(inStride, std::uint64_t(r.height)));
        std::unique_ptr<std::uint8_t[]> temp(new (std::nothrow) std::uint8_t[tempBytes]);  // the input fills it
        if (!temp) return false;
        if (!m_input->CopyPixels(&r, inStride, tempBytes, temp.get())) return false;
        SplitRows(r.height, r.width, [&](int begin, int end) {
            for (int y = begin; y < end; ++y) fn(temp.get() + std::size_t(y) * inStride, buffer + std::size_t(y) * stride, r.width);
        });
        return true;
    }

    std::shared_ptr<BitmapSource> CreateReduced(int minWidth, int minHeight) override {
        auto reduced = m_input->CreateReduced(minWidth, minHeight);
        // The reduced source may have a different format from the input, so the conversion is
        // chosen afresh; if it already has m_format it is returned without a wrapper.
        return reduced ? ConvertSource(reduced, m_format) : nullptr;
    }

private:
    BitmapSourcePtr m_input;
    PixelFormat m_format;
};

}  // namespace

std::uint8_t Premultiply(std::uint8_t c, std::uint8_t a) { return Tables().premultiply[a][c]; }
std::uint8_t Unpremultiply(std::uint8_t c, std::uint8_t a) { return Tables().unpremultiply[a][c]; }

std::uint8_t GrayOf(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // 77 + 150 + 29 = 256, so grey stays grey exactly.
    return std::uint8_t((77 * r + 150 * g + 29 * b + 128) >> 8);
}

bool IsConvertibleFormat(PixelFormat format) { return IndexOf(format) >= 0; }

bool ConvertRow(const std::uint8_t* in, PixelFormat inFormat, std::uint8_t* out, PixelFormat outFormat, int width) {
    const int i = IndexOf(inFormat);
    const int o = IndexOf(outFormat);
    // A width of 0 is accepted and writes nothing.
    if (i < 0 || o < 0 || !in || !out || width < 0) return false;
    kRowFns[std::size_t(i)][std::size_t(o)](in, out, width);
    return true;
}

BitmapSourcePtr ConvertSource(const BitmapSourcePtr& source, PixelFormat format) {
    if (!source || source->GetPixelFormat() == format) return source;
    // The source comes back in its old format, so a caller that depends on `format` has to check
    // GetPixelFormat on the result.
    if (!IsConvertibleFormat(format) || !IsConvertibleFormat(source->GetPixelFormat())) return source;
    return std::make_shared<FormatConverter>(source, format);
}

}  // namespace imaging
