#include "platform/imaging/png_unfilter.h"

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace imaging {
namespace {

enum : int { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

std::uint8_t Paeth(int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc) return std::uint8_t(a);
    return std::uint8_t(pb <= pc ? b : c);
}

// Byte by byte: any pixel size. The first pixel has nothing to its left.
void UnfilterBytes(int filter, const std::uint8_t* in, const std::uint8_t* up, std::uint8_t* out, std::size_t bytes,
                   std::size_t bpp) {
    for (std::size_t i = 0; i < bytes; ++i) {
        const int a = i >= bpp ? out[i - bpp] : 0;
        const int c = i >= bpp ? up[i - bpp] : 0;
        const int b = up[i];
        int predicted = 0;
        switch (filter) {
        case kSub: predicted = a; break;
        case kAverage: predicted = (a + b) >> 1; break;
        case kPaeth: predicted = Paeth(a, b, c); break;
        default: break;
        }
        out[i] = std::uint8_t(in[i] + predicted);
    }
}

#if defined(__SSE2__)
// Three or four bytes a pixel: one pixel at a time in 16-bit lanes, every channel at once. The
// filters that look left are a chain from pixel to pixel, so this is as wide as they go.
template <int Bpp>
__m128i LoadPixel(const std::uint8_t* p) {
    // Built in a register: a three-byte copy through memory stalls the load that follows it.
    std::uint32_t v;
    if constexpr (Bpp == 4) {
        std::memcpy(&v, p, 4);
    } else {
        std::uint16_t low;
        std::memcpy(&low, p, 2);
        v = std::uint32_t(low) | (std::uint32_t(p[2]) << 16);
    }
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(v)), _mm_setzero_si128());
}

template <int Bpp>
void StorePixel(std::uint8_t* p, __m128i v) {
    const std::uint32_t packed = std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
    if constexpr (Bpp == 4) {
        std::memcpy(p, &packed, 4);
    } else {
        const std::uint16_t low = std::uint16_t(packed);
        std::memcpy(p, &low, 2);
        p[2] = std::uint8_t(packed >> 16);
    }
}

__m128i Abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

// Selects where `mask` is set.
__m128i Select(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

template <int Bpp, int filter>
void UnfilterPixels(const std::uint8_t* in, const std::uint8_t* up, std::uint8_t* out, std::size_t bytes) {
    const __m128i low = _mm_set1_epi16(0xff);
    __m128i a = _mm_setzero_si128(), c = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + Bpp <= bytes; i += Bpp) {
        const __m128i x = LoadPixel<Bpp>(in + i);
        __m128i predicted;
        if constexpr (filter == kSub) {
            predicted = a;
        } else if constexpr (filter == kAverage) {
            predicted = _mm_srli_epi16(_mm_add_epi16(a, LoadPixel<Bpp>(up + i)), 1);
        } else {
            const __m128i b = LoadPixel<Bpp>(up + i);
            const __m128i pa = Abs16(_mm_sub_epi16(b, c));
            const __m128i pb = Abs16(_mm_sub_epi16(a, c));
            const __m128i pc = Abs16(_mm_sub_epi16(_mm_add_epi16(a, b), _mm_add_epi16(c, c)));
            const __m128i smallest = _mm_min_epi16(pa, _mm_min_epi16(pb, pc));
            // Ties go to the left, then the one above, as the format orders them.
            predicted = Select(_mm_cmpeq_epi16(pb, smallest), b, c);
            predicted = Select(_mm_cmpeq_epi16(pa, smallest), a, predicted);
            c = b;
        }
        a = _mm_and_si128(_mm_add_epi16(x, predicted), low);
        StorePixel<Bpp>(out + i, a);
    }
    if (i < bytes) UnfilterBytes(filter, in, up, out, bytes, Bpp);  // a row not whole pixels: not for us
}

template <int Bpp>
void UnfilterPixels(int filter, const std::uint8_t* in, const std::uint8_t* up, std::uint8_t* out, std::size_t bytes) {
    if (filter == kSub) UnfilterPixels<Bpp, kSub>(in, up, out, bytes);
    if (filter == kAverage) UnfilterPixels<Bpp, kAverage>(in, up, out, bytes);
    if (filter == kPaeth) UnfilterPixels<Bpp, kPaeth>(in, up, out, bytes);
}
#endif

}  // namespace

bool UnfilterPngRow(int filter, const std::uint8_t* filtered, const std::uint8_t* previous, std::uint8_t* out,
                    std::size_t bytes, int bytesPerPixel) {
    switch (filter) {
    case kNone:
        std::memcpy(out, filtered, bytes);
        return true;
    case kUp:
        for (std::size_t i = 0; i < bytes; ++i) out[i] = std::uint8_t(filtered[i] + previous[i]);
        return true;
    case kSub:
    case kAverage:
    case kPaeth:
#if defined(__SSE2__)
        if (bytesPerPixel == 3) {
            UnfilterPixels<3>(filter, filtered, previous, out, bytes);
            return true;
        }
        if (bytesPerPixel == 4) {
            UnfilterPixels<4>(filter, filtered, previous, out, bytes);
            return true;
        }
#endif
        UnfilterBytes(filter, filtered, previous, out, bytes, std::size_t(bytesPerPixel));
        return true;
    default:
        return false;
    }
}

}  // namespace imaging
