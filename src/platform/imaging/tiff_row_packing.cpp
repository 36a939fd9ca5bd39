#include "platform/imaging/tiff_row_packing.h"

#include "platform/imaging/cpu_features.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace imaging {
namespace {

#if defined(__x86_64__) || defined(__i386__)
// Sixteen bytes R G B A R G B A ... to twelve bytes B G R B G R ..., four pixels a step. Each
// store also writes four bytes past its twelve, which the next step overwrites; the last steps
// are left to the plain loop.
__attribute__((target("ssse3"))) int PackBgrSsse3(const std::uint32_t* src, int count, std::uint8_t* out) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    int x = 0;
    for (; x + 6 <= count; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + std::size_t(x) * 3), _mm_shuffle_epi8(v, order));
    }
    return x;
}
bool HaveSsse3() {
    static const bool have = CpuHasSsse3();
    return have;
}
#endif

// Premultiplied R G B and alpha to our straight B G R A.
inline void Unpremultiply(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t a, std::uint8_t* out) {
    if (a != 0 && a != 255) {
        red = std::uint8_t(std::min(255, (red * 255 + a / 2) / a));
        green = std::uint8_t(std::min(255, (green * 255 + a / 2) / a));
        blue = std::uint8_t(std::min(255, (blue * 255 + a / 2) / a));
    }
    out[0] = blue, out[1] = green, out[2] = red, out[3] = a;
}

}  // namespace

void PackRow(const std::uint32_t* src, int count, PixelFormat format, bool associatedAlpha, std::uint8_t* out) {
    switch (format) {
    case PixelFormat::Gray8:
        for (int x = 0; x < count; ++x) out[x] = std::uint8_t(TIFFGetR(src[x]));
        return;
    case PixelFormat::BGR24: {
        int x = 0;
#if defined(__x86_64__) || defined(__i386__)
        if (HaveSsse3()) x = PackBgrSsse3(src, count, out);
#endif
        for (out += std::size_t(x) * 3; x < count; ++x, out += 3) {
            const std::uint32_t p = src[x];
            out[0] = std::uint8_t(TIFFGetB(p)), out[1] = std::uint8_t(TIFFGetG(p)), out[2] = std::uint8_t(TIFFGetR(p));
        }
        return;
    }
    default:
        break;
    }
    for (int x = 0; x < count; ++x, out += 4) {
        const std::uint32_t p = src[x];
        const std::uint8_t red = std::uint8_t(TIFFGetR(p)), green = std::uint8_t(TIFFGetG(p)),
                           blue = std::uint8_t(TIFFGetB(p)), a = std::uint8_t(TIFFGetA(p));
        if (associatedAlpha) Unpremultiply(red, green, blue, a, out);
        else out[0] = blue, out[1] = green, out[2] = red, out[3] = a;
    }
}

namespace {

#if defined(__x86_64__) || defined(__i386__)
// Fifteen bytes R G B R G B ... to B G R B G R ..., five pixels a step. Each load and store
// reaches one byte past its fifteen, into the next pixel, which the next step writes again; the
// last steps are left to the plain loop.
__attribute__((target("ssse3"))) int SwapRgbSsse3(const std::uint8_t* src, int count, std::uint8_t* out) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    int x = 0;
    for (; x + 6 <= count; x += 5) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + std::size_t(x) * 3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + std::size_t(x) * 3), _mm_shuffle_epi8(v, order));
    }
    return x;
}
#endif

}  // namespace

void PackStoredRow(const std::uint8_t* src, int count, int samples, std::uint8_t* out) {
    if (samples == 1) {
        std::memcpy(out, src, std::size_t(count));
        return;
    }
    if (samples == 3) {
        int x = 0;
#if defined(__x86_64__) || defined(__i386__)
        if (HaveSsse3()) x = SwapRgbSsse3(src, count, out);
#endif
        for (src += std::size_t(x) * 3, out += std::size_t(x) * 3; x < count; ++x, src += 3, out += 3)
            out[0] = src[2], out[1] = src[1], out[2] = src[0];
        return;
    }
    for (int x = 0; x < count; ++x, src += 4, out += 4) Unpremultiply(src[0], src[1], src[2], src[3], out);
}

}  // namespace imaging
