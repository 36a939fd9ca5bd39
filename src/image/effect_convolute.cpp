/*
 * Weighs each pixel's neighbourhood in a copy of the picture and writes the scaled sum back.
 * SetKernel has to come before Prepare, which takes the copy and decides once whether rows may use
 * the SSE2 path. DoRow then sends the inner columns through that path and the two edge columns
 * through DoPixel, or hands the whole row to the base class, which calls DoPixel for each column.
 */
#include "image/effect_convolute.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

inline std::uint8_t ClampByte(std::int32_t v) { return std::uint8_t(v >= 255 ? 255 : (v <= 0 ? 0 : v)); }

}  // namespace

void FCEffectConvolute::SetKernel(const std::vector<std::int32_t>& weights, int size, std::int32_t divisor,
                                  std::int32_t offset) {
    m_kernel = weights;
    // A short weight list is padded with zeros and a long one cut, so the loops can read size x
    // size weights.
    m_kernel.resize(std::size_t(size) * std::size_t(size), 0);
    m_weights = m_kernel.empty() ? nullptr : m_kernel.data();
    m_size = size;
    m_divisor = divisor;
    m_offset = offset;
}

void FCEffectConvolute::Prepare(FCObjImage& image) {
    m_backup.CopyFrom(image);
    // Comes after the copy, because the decision reads the backup's depth and width.
    m_fastRow = CanUseFastRow();
}

void FCEffectConvolute::DoPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) {
    // With no kernel, a zero divisor or a failed copy, the pixel stays as it is.
    if (!m_weights || m_divisor == 0 || !m_backup.IsValid()) return;
    const int width = m_backup.Width(), height = m_backup.Height();
    const int step = m_backup.ColorBits() / 8;
    const int half = m_size / 2;
    std::int32_t sb = 0, sg = 0, sr = 0;
    const std::int32_t* w = m_weights;
    for (int r = 0; r < m_size; ++r) {
        // Clamping repeats the border: for size 3 at y = 0 the rows read are 0, 0 and 1.
        const std::uint8_t* line = m_backup.GetBits(std::clamp(y - half + r, 0, height - 1));
        for (int c = 0; c < m_size; ++c, ++w) {
            const std::uint8_t* p = line + std::size_t(std::clamp(x - half + c, 0, width - 1)) * std::size_t(step);
            sb += *w * p[0];
            if (step >= 3) {
                sg += *w * p[1];
                sr += *w * p[2];
            }
        }
    }
    // The division truncates toward zero and the offset is added afterwards; the vector path must
    // keep both habits to give equal bytes.
    pixel[0] = ClampByte(sb / m_divisor + m_offset);
    if (image.ColorBits() >= 24) {
        pixel[1] = ClampByte(sg / m_divisor + m_offset);
        pixel[2] = ClampByte(sr / m_divisor + m_offset);
    }
}

bool FCEffectConvolute::CanUseFastRow() const {
    if (m_size != 3 || !m_weights || m_backup.ColorBits() != 32 || m_backup.Width() < 3) return false;
    // 16-bit sums must hold every value, and the quotient must come out of a float division
    // exactly: with |sum| and |divisor| below 2^15 a float quotient is never off by a whole step.
    std::int64_t total = 0;
    for (int i = 0; i < 9; ++i) total += std::abs(std::int64_t(m_weights[i]));
    // Absolute weights may total at most 128, since 128 x 255 = 32640 still fits; the sharpening
    // kernel totals 26.
    return total * 255 <= 32767 && m_divisor != 0 && std::abs(std::int64_t(m_divisor)) <= 32767 &&
           std::abs(std::int64_t(m_offset)) <= 65535;
}

void FCEffectConvolute::DoInnerRow3x3(int y, int first, int last, std::uint8_t* row) const {
    const int height = m_backup.Height();
    // Only rows are clamped here, so the caller must keep first >= 1 and last <= width - 1.
    const std::uint8_t* lines[3] = {m_backup.GetBits(std::max(y - 1, 0)), m_backup.GetBits(y),
                                    m_backup.GetBits(std::min(y + 1, height - 1))};
    __m128i weight[9];
    for (int i = 0; i < 9; ++i) weight[i] = _mm_set1_epi16(std::int16_t(m_weights[i]));
    const __m128 divisor = _mm_set1_ps(float(m_divisor));
    const __m128i offset = _mm_set1_epi32(m_offset);
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaMask = _mm_set1_epi32(std::int32_t(0xFF000000u));
    auto quotient = [&](__m128i sums16, bool high) {
        // sign-extend four 16-bit sums to 32 bits
        const __m128i wide = high ? _mm_unpackhi_epi16(sums16, sums16) : _mm_unpacklo_epi16(sums16, sums16);
        // Each sum was paired with itself, so this shift brings the upper copy down with its sign.
        const __m128i s32 = _mm_srai_epi32(wide, 16);
        // Truncates like the integer division in DoPixel: -7 / 10 gives 0.
        const __m128i q = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(s32), divisor));
        return _mm_add_epi32(q, offset);
    };
    int x = first;
    // four output pixels at a time: tap (r, c) of pixel x + i reads column x + i - 1 + c
    for (; x + 4 <= last; x += 4) {
        __m128i lo = zero, hi = zero;  // pixels x, x+1 / x+2, x+3 as 8 x 16-bit
        for (int r = 0; r < 3; ++r) {
            const std::uint8_t* base = lines[r] + std::size_t(x - 1) * 4;
            for (int c = 0; c < 3; ++c) {
                const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + c * 4));
                const __m128i w = weight[r * 3 + c];
                // Keeping the low 16 bits loses nothing, because CanUseFastRow bounds even the
                // partial sums.
                lo = _mm_add_epi16(lo, _mm_mullo_epi16(_mm_unpacklo_epi8(px, zero), w));
                hi = _mm_add_epi16(hi, _mm_mullo_epi16(_mm_unpackhi_epi8(px, zero), w));
            }
        }
        const __m128i p01 = _mm_packs_epi32(quotient(lo, false), quotient(lo, true));
        const __m128i p23 = _mm_packs_epi32(quotient(hi, false), quotient(hi, true));
        // The two saturating packs together act as ClampByte: 70000 becomes 32767, then 255, and
        // negatives become 0.
        const __m128i bytes = _mm_packus_epi16(p01, p23);
        std::uint8_t* out = row + std::size_t(x) * 4;
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out));
        const __m128i merged = _mm_or_si128(_mm_and_si128(old, alphaMask), _mm_andnot_si128(alphaMask, bytes));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), merged);
    }
    // Up to three columns are left over: at width 12, blocks start at 1 and 5, and columns 9 and
    // 10 come here.
    for (; x < last; ++x) {
        std::int32_t sum[3] = {0, 0, 0};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                const std::uint8_t* p = lines[r] + std::size_t(x - 1 + c) * 4;
                const std::int32_t w = m_weights[r * 3 + c];
                for (int ch = 0; ch < 3; ++ch) sum[ch] += w * p[ch];
            }
        }
        std::uint8_t* out = row + std::size_t(x) * 4;
        for (int ch = 0; ch < 3; ++ch) out[ch] = ClampByte(sum[ch] / m_divisor + m_offset);
    }
}

void FCEffectConvolute::DoRow(FCObjImage& image, int y, std::uint8_t* row) {
    if (!m_fastRow || image.ColorBits() != 32 || image.Width() != m_backup.Width()) {
        FCImageEffect::DoRow(image, y, row);
        return;
    }
    const int width = image.Width();
    // The four-wide loads of the last block reach column x + 4: keep them inside the row.
    const int innerEnd = width - 1;
    // The edge columns need the column clamping that DoInnerRow3x3 lacks.
    DoPixel(image, 0, y, row);
    DoInnerRow3x3(y, 1, innerEnd, row);
    DoPixel(image, width - 1, y, row + std::size_t(width - 1) * 4);
}

// The weights sum to 10, the divisor, so flat areas keep their value; 110 amid 100s gives (1980 -
// 800) / 10 = 118.
FCEffectSharp::FCEffectSharp() { SetKernel({-1, -1, -1, -1, 18, -1, -1, -1, -1}, 3, 10, 0); }
