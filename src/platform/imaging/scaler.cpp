#include "platform/imaging/scaler.h"

#include "platform/imaging/format_converter.h"
#include "platform/imaging/memory_bitmap.h"
#include "platform/imaging/thread_split.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <atomic>
#include <mutex>
#include <new>
#include <vector>

#include <emmintrin.h>

namespace imaging {

namespace {

// Filter weights are fixed point with kBits fraction bits; rows between the two passes are
// 16-bit with kMidBits fraction bits, so rounding happens essentially once, at the end.
constexpr int kBits = 14;
constexpr int kOne = 1 << kBits;
constexpr int kMidBits = 7;
constexpr int kMidOne = 1 << kMidBits;
constexpr int kOpaqueMid = 255 << kMidBits;

// Filter taps of a run of output pixels along one axis.
struct Taps {
    int maxTaps = 0;
    int pairStride = 0;
    std::vector<int> start;           // first input index of each output index
    std::vector<int> count;           // number of taps
    std::vector<std::int16_t> coefs;  // count x maxTaps, the unused ones 0
    std::vector<std::int32_t> pairs;  // coefficients two by two, low half first, for pmaddwd

    int First() const { return start.empty() ? 0 : *std::min_element(start.begin(), start.end()); }
    int End() const {
        int end = 0;
        for (std::size_t i = 0; i < start.size(); ++i) end = std::max(end, start[i] + count[i]);
        return end;
    }
};

double CatmullRom(double x) {
    constexpr double a = -0.5;
    x = std::fabs(x);
    if (x < 1.0) return ((a + 2.0) * x - (a + 3.0)) * x * x + 1.0;
    if (x < 2.0) return ((a * x - 5.0 * a) * x + 8.0 * a) * x - 4.0 * a;
    return 0.0;
}

double Triangle(double x) {
    x = std::fabs(x);
    return x < 1.0 ? 1.0 - x : 0.0;
}

// Taps for output indices [first, first + n) of an axis scaled from inLen to outLen.
bool MakeTaps(int inLen, int outLen, int first, int n, InterpolationMode mode, Taps& taps) {
    const double scale = double(inLen) / double(outLen);
    std::vector<std::vector<double>> rows(static_cast<std::size_t>(n));
    taps.start.assign(std::size_t(n), 0);
    taps.count.assign(std::size_t(n), 0);
    for (int k = 0; k < n; ++k) {
        const int i = first + k;
        std::vector<double>& w = rows[std::size_t(k)];
        int lo = 0;
        switch (mode) {
        case InterpolationMode::NearestNeighbor: {
            lo = std::min(inLen - 1, int(std::floor((i + 0.5) * scale)));
            w.push_back(1.0);
            break;
        }
        case InterpolationMode::Fant: {
            // Exact coverage of input pixel j by the output pixel's span [i*scale, (i+1)*scale).
            const double a = i * scale;
            const double b = (i == outLen - 1) ? double(inLen) : (i + 1) * scale;
            lo = std::clamp(int(std::floor(a)), 0, inLen - 1);
            const int hi = std::clamp(int(std::ceil(b)), lo + 1, inLen);
            for (int j = lo; j < hi; ++j) w.push_back(std::max(0.0, std::min(b, j + 1.0) - std::max(a, double(j))));
            break;
        }
        default: {
            const bool widen = mode == InterpolationMode::HighQualityCubic && scale > 1.0;
            const double factor = widen ? scale : 1.0;
            const double support = (mode == InterpolationMode::Linear ? 1.0 : 2.0) * factor;
            const double center = (i + 0.5) * scale;
            lo = std::max(0, int(std::floor(center - support + 0.5)));
            const int hi = std::min(inLen, int(std::ceil(center + support + 0.5)));
            for (int j = lo; j < hi; ++j) {
                const double x = (j + 0.5 - center) / factor;
                w.push_back(mode == InterpolationMode::Linear ? Triangle(x) : CatmullRom(x));
            }
            break;
        }
        }
        // Make the weights sum to one (taps past the edges were left out).
        double sum = 0.0;
        for (double v : w) sum += v;
        if (w.empty() || std::fabs(sum) < 1e-9) {
            // Cannot happen for these filters; fall back to the nearest pixel.
            lo = std::clamp(int(std::floor((i + 0.5) * scale)), 0, inLen - 1);
            w.assign(1, 1.0);
            sum = 1.0;
        }
        for (double& v : w) v /= sum;
        // Starts never decrease with k: the row ring of ScaleRegion relies on it.
        taps.start[std::size_t(k)] = lo;
        taps.count[std::size_t(k)] = int(w.size());
        taps.maxTaps = std::max(taps.maxTaps, int(w.size()));
    }
    taps.pairStride = (taps.maxTaps + 1) / 2;
    try {
        taps.coefs.assign(std::size_t(n) * std::size_t(taps.maxTaps), 0);
        taps.pairs.assign(std::size_t(n) * std::size_t(taps.pairStride), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int k = 0; k < n; ++k) {
        // Fixed point with an exact sum of kOne, so flat areas come out exactly flat.
        const std::vector<double>& w = rows[std::size_t(k)];
        std::int16_t* c = taps.coefs.data() + std::size_t(k) * taps.maxTaps;
        int sum = 0, largest = 0;
        for (std::size_t j = 0; j < w.size(); ++j) {
            c[j] = std::int16_t(std::lround(w[j] * kOne));
            sum += c[j];
            if (std::abs(c[j]) > std::abs(c[largest])) largest = int(j);
        }
        c[largest] = std::int16_t(c[largest] + (kOne - sum));
        std::int32_t* p = taps.pairs.data() + std::size_t(k) * taps.pairStride;
        for (int j = 0; j < taps.pairStride; ++j) {
            const std::uint32_t lo = std::uint16_t(c[2 * j]);
            const std::uint32_t hi = 2 * j + 1 < int(w.size()) ? std::uint16_t(c[2 * j + 1]) : 0u;
            p[j] = std::int32_t(lo | (hi << 16));
        }
    }
    return true;
}

// How the bytes of a pixel are filtered.
enum class Layout {
    Gray,      // 1 channel
    Bgr,       // 3 channels
    Bgrx,      // 4 channels, the fourth written as 255
    Straight,  // 4 channels, colour not premultiplied: premultiplied for filtering
    Premul,    // 4 channels, already premultiplied
};

Layout LayoutOf(PixelFormat format) {
    switch (format) {
    case PixelFormat::Gray8: return Layout::Gray;
    case PixelFormat::BGR24: return Layout::Bgr;
    case PixelFormat::BGR32: return Layout::Bgrx;
    case PixelFormat::BGRA32: return Layout::Straight;
    default: return Layout::Premul;
    }
}

int ChannelsOf(Layout layout) { return layout == Layout::Gray ? 1 : layout == Layout::Bgr ? 3 : 4; }

inline std::int16_t Saturate16(std::int32_t v) { return std::int16_t(std::clamp(v, -32768, 32767)); }

inline __m128i Load32(const void* p) {
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}

// Horizontal pass over one row of 8-bit pixels of four channels.
void HorizontalBytes4(const std::uint8_t* row, const Taps& t, int x0, int n, std::int16_t* out) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i round = _mm_set1_epi32(1 << (kBits - kMidBits - 1));
    for (int i = 0; i < n; ++i) {
        const std::int32_t* pairs = t.pairs.data() + std::size_t(i) * t.pairStride;
        const std::uint8_t* s = row + std::size_t(t.start[std::size_t(i)] - x0) * 4;
        const int taps = t.count[std::size_t(i)];
        __m128i acc = round;
        int k = 0;
        for (; k + 1 < taps; k += 2) {
            __m128i x = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 4 * k)), zero);
            x = _mm_unpacklo_epi16(x, _mm_srli_si128(x, 8));  // b0 b1 g0 g1 r0 r1 a0 a1
            acc = _mm_add_epi32(acc, _mm_madd_epi16(x, _mm_set1_epi32(pairs[k / 2])));
        }
        if (k < taps) {
            __m128i x = _mm_unpacklo_epi8(Load32(s + 4 * k), zero);
            x = _mm_unpacklo_epi16(x, zero);
            acc = _mm_add_epi32(acc, _mm_madd_epi16(x, _mm_set1_epi32(pairs[k / 2])));
        }
        acc = _mm_srai_epi32(acc, kBits - kMidBits);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * std::size_t(i)), _mm_packs_epi32(acc, acc));
    }
}

// Horizontal pass over one row of premultiplied 16-bit pixels (kMidBits fraction bits).
void HorizontalWords4(const std::int16_t* row, const Taps& t, int x0, int n, std::int16_t* out) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i round = _mm_set1_epi32(1 << (kBits - 1));
    for (int i = 0; i < n; ++i) {
        const std::int32_t* pairs = t.pairs.data() + std::size_t(i) * t.pairStride;
        const std::int16_t* s = row + std::size_t(t.start[std::size_t(i)] - x0) * 4;
        const int taps = t.count[std::size_t(i)];
        __m128i acc = round;
        int k = 0;
        for (; k + 1 < taps; k += 2) {
            __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * k));
            x = _mm_unpacklo_epi16(x, _mm_srli_si128(x, 8));
            acc = _mm_add_epi32(acc, _mm_madd_epi16(x, _mm_set1_epi32(pairs[k / 2])));
        }
        if (k < taps) {
            __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 4 * k));
            x = _mm_unpacklo_epi16(x, zero);
            acc = _mm_add_epi32(acc, _mm_madd_epi16(x, _mm_set1_epi32(pairs[k / 2])));
        }
        acc = _mm_srai_epi32(acc, kBits);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * std::size_t(i)), _mm_packs_epi32(acc, acc));
    }
}

// Horizontal pass for one or three channels.
template <int C>
void HorizontalBytes(const std::uint8_t* row, const Taps& t, int x0, int n, std::int16_t* out) {
    constexpr int round = 1 << (kBits - kMidBits - 1);
    for (int i = 0; i < n; ++i) {
        const std::int16_t* c = t.coefs.data() + std::size_t(i) * t.maxTaps;
        const std::uint8_t* s = row + std::size_t(t.start[std::size_t(i)] - x0) * C;
        const int taps = t.count[std::size_t(i)];
        std::int32_t acc[C];
        for (int ch = 0; ch < C; ++ch) acc[ch] = round;
        for (int k = 0; k < taps; ++k)
            for (int ch = 0; ch < C; ++ch) acc[ch] += c[k] * s[k * C + ch];
        for (int ch = 0; ch < C; ++ch) out[std::size_t(i) * C + ch] = Saturate16(acc[ch] >> (kBits - kMidBits));
    }
}

// Vertical pass: one output row of `values` 16-bit values from `taps` filtered rows.
void Vertical(const std::int16_t* const* rows, const Taps& t, int y, int values, std::int16_t* out) {
    const int taps = t.count[std::size_t(y)];
    const std::int32_t* pairs = t.pairs.data() + std::size_t(y) * t.pairStride;
    const std::int16_t* c = t.coefs.data() + std::size_t(y) * t.maxTaps;
    const __m128i zero = _mm_setzero_si128();
    const __m128i round = _mm_set1_epi32(1 << (kBits - 1));
    int x = 0;
    for (; x + 8 <= values; x += 8) {
        __m128i lo = round, hi = round;
        for (int k = 0; k < taps; k += 2) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + x));
            const __m128i b = k + 1 < taps ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k + 1] + x)) : zero;
            const __m128i cc = _mm_set1_epi32(pairs[k / 2]);
            lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), cc));
            hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), cc));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                         _mm_packs_epi32(_mm_srai_epi32(lo, kBits), _mm_srai_epi32(hi, kBits)));
    }
    for (; x < values; ++x) {
        std::int32_t acc = 1 << (kBits - 1);
        for (int k = 0; k < taps; ++k) acc += c[k] * rows[k][x];
        out[x] = Saturate16(acc >> kBits);
    }
}

inline std::uint8_t MidToByte(std::int32_t v) { return std::uint8_t(std::clamp((v + kMidOne / 2) >> kMidBits, 0, 255)); }

// 16-bit filtered values to the output format.
void StoreRow(const std::int16_t* in, int pixels, Layout layout, std::uint8_t* out) {
    switch (layout) {
    case Layout::Gray:
    case Layout::Bgr: {
        const int values = pixels * ChannelsOf(layout);
        for (int i = 0; i < values; ++i) out[i] = MidToByte(in[i]);
        break;
    }
    case Layout::Bgrx:
        for (int i = 0; i < pixels; ++i) {
            out[4 * i] = MidToByte(in[4 * i]);
            out[4 * i + 1] = MidToByte(in[4 * i + 1]);
            out[4 * i + 2] = MidToByte(in[4 * i + 2]);
            out[4 * i + 3] = 255;
        }
        break;
    case Layout::Premul:
        for (int i = 0; i < pixels; ++i) {
            // Ringing of the cubic filters may push colour above alpha; keep the pixel valid.
            const std::uint8_t a = MidToByte(in[4 * i + 3]);
            out[4 * i] = std::min(a, MidToByte(in[4 * i]));
            out[4 * i + 1] = std::min(a, MidToByte(in[4 * i + 1]));
            out[4 * i + 2] = std::min(a, MidToByte(in[4 * i + 2]));
            out[4 * i + 3] = a;
        }
        break;
    case Layout::Straight:
        for (int i = 0; i < pixels; ++i) {
            const std::int32_t a = in[4 * i + 3];
            std::uint8_t* d = out + 4 * i;
            if (a >= kOpaqueMid) {
                d[0] = MidToByte(in[4 * i]);
                d[1] = MidToByte(in[4 * i + 1]);
                d[2] = MidToByte(in[4 * i + 2]);
                d[3] = 255;
                continue;
            }
            d[3] = MidToByte(a);
            if (d[3] == 0) {
                d[0] = d[1] = d[2] = 0;
                continue;
            }
            for (int ch = 0; ch < 3; ++ch) {
                const std::int32_t p = std::clamp<std::int32_t>(in[4 * i + ch], 0, a);
                d[ch] = std::uint8_t(std::min(255, (p * 255 + a / 2) / a));
            }
        }
        break;
    }
}

// Straight colour premultiplied into 16 bits with kMidBits fraction bits; false when the row is
// opaque, in which case premultiplying changes nothing and the 8-bit pass is used.
bool PremultiplyWords(const std::uint8_t* in, int pixels, std::int16_t* out) {
    // Opaque check sixteen bytes at a time: most rows of most pictures are opaque.
    __m128i all = _mm_set1_epi8(-1);
    int i = 0;
    for (; i + 4 <= pixels; i += 4)
        all = _mm_and_si128(all, _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * i)));
    std::uint32_t alphas = std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(all, _mm_set1_epi8(-1)))) & 0x8888u;
    bool opaque = alphas == 0x8888u;
    for (; i < pixels; ++i) opaque = opaque && in[4 * i + 3] == 255;
    if (opaque) return false;
    for (i = 0; i < pixels; ++i) {
        const std::uint32_t a = in[4 * i + 3];
        for (int ch = 0; ch < 3; ++ch) out[4 * i + ch] = std::int16_t((in[4 * i + ch] * a * kMidOne + 127) / 255);
        out[4 * i + 3] = std::int16_t(a * kMidOne);
    }
    return true;
}

// Scales output rect `r` from an input region whose first pixel is input (rx0, ry0).
bool ScaleRegion(const std::uint8_t* region, std::size_t regionStride, int rx0, int ry0, Size inSize,
                 PixelFormat format, Size outSize, const Rect& r, const Taps& tx, const Taps& ty,
                 std::uint8_t* out, std::size_t outStride) {
    const Layout layout = LayoutOf(format);
    const int channels = ChannelsOf(layout);
    const int bytes = BitsPerPixel(format) / 8;
    const int x0 = tx.First();
    const int x1 = tx.End();
    const int outValues = r.width * channels;
    const int ring = ty.maxTaps;
    const double ratio = double(inSize.height) / double(outSize.height);
    const std::int64_t work = std::int64_t(r.width) * channels * (tx.maxTaps + ty.maxTaps) +
                              std::int64_t(x1 - x0) * channels * std::max(1, int(ratio));
    // Bands are long enough that the rows shared with the next band are a small extra.
    const int minBand = std::max(1, int(std::ceil(8.0 * ring / std::max(1.0, ratio))));
    const int bandCount = std::max(1, r.height / minBand);
    std::atomic<bool> ok{true};

    SplitRows(bandCount, work * (r.height / bandCount), [&](int bandBegin, int bandEnd) {
        const int yBegin = int(std::int64_t(r.height) * bandBegin / bandCount);
        const int yEnd = int(std::int64_t(r.height) * bandEnd / bandCount);
        std::vector<std::int16_t> premultiplied, hrows, vrow;
        std::vector<const std::int16_t*> rowPtrs;
        try {
            if (layout == Layout::Straight) premultiplied.resize(std::size_t(x1 - x0) * 4 + 8);
            hrows.resize(std::size_t(ring) * std::size_t(outValues));
            vrow.resize(std::size_t(outValues));
            rowPtrs.resize(std::size_t(ring));
        } catch (const std::bad_alloc&) {
            ok = false;
            return;
        }
        // Input rows already filtered across end at have1; row j is kept in slot j % ring.
        int have1 = 0;
        for (int y = yBegin; y < yEnd; ++y) {
            const int s = ty.start[std::size_t(y)];
            const int n = ty.count[std::size_t(y)];
            for (int j = std::max(have1, s); j < s + n; ++j) {
                const std::uint8_t* src = region + std::size_t(j - ry0) * regionStride + std::size_t(x0 - rx0) * bytes;
                std::int16_t* dst = hrows.data() + std::size_t(j % ring) * outValues;
                switch (layout) {
                case Layout::Gray: HorizontalBytes<1>(src, tx, x0, r.width, dst); break;
                case Layout::Bgr: HorizontalBytes<3>(src, tx, x0, r.width, dst); break;
                case Layout::Straight:
                    if (PremultiplyWords(src, x1 - x0, premultiplied.data())) {
                        HorizontalWords4(premultiplied.data(), tx, x0, r.width, dst);
                        break;
                    }
                    [[fallthrough]];
                default: HorizontalBytes4(src, tx, x0, r.width, dst); break;
                }
            }
            have1 = std::max(have1, s + n);
            for (int k = 0; k < n; ++k) rowPtrs[std::size_t(k)] = hrows.data() + std::size_t((s + k) % ring) * outValues;
            Vertical(rowPtrs.data(), ty, y, outValues, vrow.data());
            StoreRow(vrow.data(), r.width, layout, out + std::size_t(y) * outStride);
        }
    });
    return ok;
}

bool ValidOutput(Size outSize, const Rect& r, std::size_t outStride, int bytes, std::size_t bufferSize) {
    if (r.x < 0 || r.y < 0 || r.width <= 0 || r.height <= 0) return false;
    if (std::int64_t(r.x) + r.width > outSize.width || std::int64_t(r.y) + r.height > outSize.height) return false;
    const std::size_t rowBytes = std::size_t(r.width) * std::size_t(bytes);
    return outStride >= rowBytes && ByteCount(outStride, std::uint64_t(r.height - 1)) + rowBytes <= bufferSize;
}

bool Scalable(PixelFormat format) { return IsConvertibleFormat(format); }

class Scaler final : public BitmapSource {
public:
    Scaler(BitmapSourcePtr input, int width, int height, InterpolationMode mode)
        : m_input(std::move(input)), m_width(width), m_height(height), m_mode(mode) {}

    Size GetSize() const override { return {m_width, m_height}; }
    PixelFormat GetPixelFormat() const override { return m_input->GetPixelFormat(); }

    bool CopyPixels(const Rect* rect, std::size_t stride, std::size_t bufferSize, std::uint8_t* buffer) override {
        const Size outSize = GetSize();
        const Rect r = rect ? *rect : Rect{0, 0, m_width, m_height};
        const PixelFormat format = GetPixelFormat();
        const int bytes = BitsPerPixel(format) / 8;
        if (!buffer || !ValidOutput(outSize, r, stride, bytes, bufferSize)) return false;

        const BitmapSourcePtr input = Input();
        const Size inSize = input->GetSize();
        if (inSize.width <= 0 || inSize.height <= 0 || input->GetPixelFormat() != format) return false;
        Taps tx, ty;
        if (!MakeTaps(inSize.width, m_width, r.x, r.width, m_mode, tx) ||
            !MakeTaps(inSize.height, m_height, r.y, r.height, m_mode, ty))
            return false;
        const Rect need{tx.First(), ty.First(), tx.End() - tx.First(), ty.End() - ty.First()};

        if (auto memory = std::dynamic_pointer_cast<MemoryBitmap>(input)) {
            // Already in memory: read it where it is.
            return ScaleRegion(memory->Data(), memory->Stride(), 0, 0, inSize, format, outSize, r, tx, ty, buffer,
                               stride);
        }
        // Everything the rectangle needs is pulled from the input in one request.
        const std::uint64_t needStride = AlignedStride(need.width, bytes * 8);
        const std::uint64_t needBytes = ByteCount(needStride, std::uint64_t(need.height));
        if (needBytes > MaxPixelBytes()) return false;
        std::vector<std::uint8_t> pixels;
        try {
            pixels.resize(std::size_t(needBytes));
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (!input->CopyPixels(&need, std::size_t(needStride), pixels.size(), pixels.data())) return false;
        return ScaleRegion(pixels.data(), std::size_t(needStride), need.x, need.y, inSize, format, outSize, r, tx, ty,
                           buffer, stride);
    }

private:
    // The input, or the cheaper stand-in it offers at no less than the output size.
    BitmapSourcePtr Input() {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_checkedReduced) {
            m_checkedReduced = true;
            const Size full = m_input->GetSize();
            if (m_width < full.width || m_height < full.height) {
                BitmapSourcePtr reduced = m_input->CreateReduced(m_width, m_height);
                if (reduced) {
                    const Size small = reduced->GetSize();
                    if (small.width >= std::min(m_width, full.width) && small.height >= std::min(m_height, full.height) &&
                        small.width <= full.width && small.height <= full.height &&
                        reduced->GetPixelFormat() == m_input->GetPixelFormat())
                        m_reduced = std::move(reduced);
                }
            }
        }
        return m_reduced ? m_reduced : m_input;
    }

    BitmapSourcePtr m_input;
    int m_width;
    int m_height;
    InterpolationMode m_mode;
    std::mutex m_mutex;
    bool m_checkedReduced = false;
    BitmapSourcePtr m_reduced;
};

}  // namespace

bool ScalePixels(const std::uint8_t* in, std::size_t inStride, Size inSize, PixelFormat format, Size outSize,
                 const Rect& outRect, InterpolationMode mode, std::uint8_t* out, std::size_t outStride) {
    if (!in || !out || !Scalable(format) || inSize.width <= 0 || inSize.height <= 0 || outSize.width <= 0 ||
        outSize.height <= 0)
        return false;
    const int bytes = BitsPerPixel(format) / 8;
    if (inStride < std::size_t(inSize.width) * bytes) return false;
    if (!ValidOutput(outSize, outRect, outStride, bytes, ~std::size_t(0))) return false;
    Taps tx, ty;
    if (!MakeTaps(inSize.width, outSize.width, outRect.x, outRect.width, mode, tx) ||
        !MakeTaps(inSize.height, outSize.height, outRect.y, outRect.height, mode, ty))
        return false;
    return ScaleRegion(in, inStride, 0, 0, inSize, format, outSize, outRect, tx, ty, out, outStride);
}

BitmapSourcePtr ScaleSource(const BitmapSourcePtr& source, int width, int height, InterpolationMode mode) {
    if (!source || width <= 0 || height <= 0) return source;
    if (source->GetSize() == Size{width, height}) return source;
    const Size inSize = source->GetSize();
    if (inSize.width <= 0 || inSize.height <= 0 || !Scalable(source->GetPixelFormat())) return source;
    return std::make_shared<Scaler>(source, width, height, mode);
}

}  // namespace imaging
