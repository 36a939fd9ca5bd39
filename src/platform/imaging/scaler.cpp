#include "platform/imaging/scaler.h"

#include "platform/imaging/cpu_features.h"

#include "platform/imaging/format_converter.h"
#include "platform/imaging/memory_bitmap.h"
#include "platform/imaging/scaler_rows.h"
#include "platform/imaging/thread_split.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <system_error>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#define GLIMMORA_SCALER_X86 1
#include <immintrin.h>
#endif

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

// The most taps one output pixel may have: a longer window goes through an intermediate
// size first (see ScaleSource), so no weight table grows with the input alone.
constexpr int kMaxTaps = 1 << 14;
// The most taps one table holds (4 bytes each); a larger output rectangle is made in parts.
constexpr std::int64_t kMaxTableTaps = std::int64_t(1) << 23;
// How much larger than the output an intermediate size is; its filter window stays well
// within kMaxTaps for every mode.
constexpr int kStageRatio = 1024;

// The input window [lo, hi) of output index i, before the weights drop any tap.
void WindowOf(int inLen, int outLen, int i, InterpolationMode mode, int& lo, int& hi) {
    const double scale = double(inLen) / double(outLen);
    switch (mode) {
    case InterpolationMode::NearestNeighbor:
        lo = std::min(inLen - 1, int(std::floor((i + 0.5) * scale)));
        hi = lo + 1;
        return;
    case InterpolationMode::Fant: {
        const double a = i * scale;
        const double b = (i == outLen - 1) ? double(inLen) : (i + 1) * scale;
        lo = std::clamp(int(std::floor(a)), 0, inLen - 1);
        hi = std::clamp(int(std::ceil(b)), lo + 1, inLen);
        return;
    }
    default: {
        const bool widen = mode == InterpolationMode::HighQualityCubic && scale > 1.0;
        const double factor = widen ? scale : 1.0;
        const double support = (mode == InterpolationMode::Linear ? 1.0 : 2.0) * factor;
        const double center = (i + 0.5) * scale;
        lo = std::max(0, int(std::floor(center - support + 0.5)));
        hi = std::min(inLen, int(std::ceil(center + support + 0.5)));
        return;
    }
    }
}

// No output index of an axis scaled from inLen to outLen has more taps than this.
std::int64_t TapBound(int inLen, int outLen, InterpolationMode mode) {
    const double scale = double(inLen) / double(outLen);
    double window = 1.0;
    switch (mode) {
    case InterpolationMode::NearestNeighbor: break;
    case InterpolationMode::Fant: window = std::ceil(scale) + 2.0; break;
    case InterpolationMode::Linear: window = 4.0; break;
    case InterpolationMode::Cubic: window = 6.0; break;
    case InterpolationMode::HighQualityCubic: window = std::ceil(4.0 * std::max(1.0, scale)) + 2.0; break;
    }
    return std::min<std::int64_t>(inLen, std::int64_t(window) + 1);
}

// The weights of output index i, summing to one, into `w`; returns the first input index.
int WeightsOf(int inLen, int outLen, int i, InterpolationMode mode, std::vector<double>& w) {
    const double scale = double(inLen) / double(outLen);
    w.clear();
    int lo = 0, hi = 0;
    WindowOf(inLen, outLen, i, mode, lo, hi);
    switch (mode) {
    case InterpolationMode::NearestNeighbor: w.push_back(1.0); break;
    case InterpolationMode::Fant: {
        // Exact coverage of input pixel j by the output pixel's span [i*scale, (i+1)*scale).
        const double a = i * scale;
        const double b = (i == outLen - 1) ? double(inLen) : (i + 1) * scale;
        for (int j = lo; j < hi; ++j) w.push_back(std::max(0.0, std::min(b, j + 1.0) - std::max(a, double(j))));
        break;
    }
    default: {
        const bool widen = mode == InterpolationMode::HighQualityCubic && scale > 1.0;
        const double factor = widen ? scale : 1.0;
        const double center = (i + 0.5) * scale;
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
    return lo;
}

// Taps for output indices [first, first + n) of an axis scaled from inLen to outLen. The
// weights are made one output index at a time (twice: once for the window sizes, once for
// the table), so only the fixed-point table is held. False when out of memory or when the
// table would pass the bounds above.
bool MakeTaps(int inLen, int outLen, int first, int n, InterpolationMode mode, Taps& taps) {
    if (TapBound(inLen, outLen, mode) > kMaxTaps) return false;
    taps.maxTaps = 0;
    std::vector<double> w;
    try {
        taps.start.assign(std::size_t(n), 0);
        taps.count.assign(std::size_t(n), 0);
        w.reserve(std::size_t(TapBound(inLen, outLen, mode)));
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int k = 0; k < n; ++k) {
        // Starts never decrease with k: the row ring of ScaleRegion relies on it.
        taps.start[std::size_t(k)] = WeightsOf(inLen, outLen, first + k, mode, w);
        taps.maxTaps = std::max(taps.maxTaps, int(w.size()));
    }
    // Every output gets the same number of taps (zeros added, the window moved inside the
    // input at the far edge): the filter loops then run a fixed count and never mispredict.
    // An even count lets the kernels take taps two by two without a lone last one.
    if (taps.maxTaps % 2 == 1 && taps.maxTaps < inLen) ++taps.maxTaps;
    if (std::int64_t(n) * taps.maxTaps > kMaxTableTaps) return false;
    taps.pairStride = (taps.maxTaps + 1) / 2;
    std::vector<double> padded;
    std::vector<std::pair<double, int>> order;
    try {
        taps.coefs.assign(std::size_t(n) * std::size_t(taps.maxTaps), 0);
        taps.pairs.assign(std::size_t(n) * std::size_t(taps.pairStride), 0);
        padded.reserve(std::size_t(taps.maxTaps));
        order.reserve(std::size_t(taps.maxTaps));
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int k = 0; k < n; ++k) {
        const int lo = WeightsOf(inLen, outLen, first + k, mode, w);
        const int start = std::min(lo, inLen - taps.maxTaps);
        padded.assign(std::size_t(lo - start), 0.0);
        padded.insert(padded.end(), w.begin(), w.end());
        padded.resize(std::size_t(taps.maxTaps), 0.0);
        taps.start[std::size_t(k)] = start;
        taps.count[std::size_t(k)] = taps.maxTaps;
        // Fixed point with an exact sum of kOne, so flat areas come out exactly flat. The units
        // lost by rounding down go to the taps with the largest remainders, so no coefficient
        // is off by a unit or more even when a large reduction makes each of them small.
        std::int16_t* c = taps.coefs.data() + std::size_t(k) * taps.maxTaps;
        int sum = 0;
        order.resize(padded.size());
        for (std::size_t j = 0; j < padded.size(); ++j) {
            const double scaled = padded[j] * kOne;
            const double down = std::floor(scaled);
            c[j] = std::int16_t(down);
            sum += c[j];
            order[j] = {scaled - down, int(j)};
        }
        std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first > b.first : a.second < b.second;
        });
        for (int j = 0; j < kOne - sum && j < int(order.size()); ++j) ++c[order[std::size_t(j)].second];
        std::int32_t* p = taps.pairs.data() + std::size_t(k) * taps.pairStride;
        for (int j = 0; j < taps.pairStride; ++j) {
            const std::uint32_t lo16 = std::uint16_t(c[2 * j]);
            const std::uint32_t hi16 = 2 * j + 1 < int(padded.size()) ? std::uint16_t(c[2 * j + 1]) : 0u;
            p[j] = std::int32_t(lo16 | (hi16 << 16));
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

// Instruction sets the kernels may use: 0 plain C++, 1 SSE2, 2 SSSE3, 3 AVX2; the processor's
// best by default. Every level computes the same integers.
int BestSimd() {
#ifdef GLIMMORA_SCALER_X86
    return CpuHasAvx2() ? 3 : CpuHasSsse3() ? 2 : 1;
#else
    return 0;
#endif
}
std::atomic<int> g_simd{BestSimd()};
[[maybe_unused]] int Simd() { return g_simd.load(std::memory_order_relaxed); }

// Portable forms of the kernels below.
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

template <int C>
void HorizontalWords(const std::int16_t* row, const Taps& t, int x0, int n, std::int16_t* out) {
    constexpr int round = 1 << (kBits - 1);
    for (int i = 0; i < n; ++i) {
        const std::int16_t* c = t.coefs.data() + std::size_t(i) * t.maxTaps;
        const std::int16_t* s = row + std::size_t(t.start[std::size_t(i)] - x0) * C;
        const int taps = t.count[std::size_t(i)];
        std::int32_t acc[C];
        for (int ch = 0; ch < C; ++ch) acc[ch] = round;
        for (int k = 0; k < taps; ++k)
            for (int ch = 0; ch < C; ++ch) acc[ch] += c[k] * s[k * C + ch];
        for (int ch = 0; ch < C; ++ch) out[std::size_t(i) * C + ch] = Saturate16(acc[ch] >> kBits);
    }
}

bool VerticalBytesPlain(const std::uint8_t* const* rows, const Taps& t, int y, int begin, int values, bool checkAlpha,
                        std::int16_t* out) {
    const int taps = t.count[std::size_t(y)];
    const std::int16_t* c = t.coefs.data() + std::size_t(y) * t.maxTaps;
    bool opaque = true;
    for (int x = begin; x < values; ++x) {
        std::int32_t acc = 1 << (kBits - kMidBits - 1);
        for (int k = 0; k < taps; ++k) {
            acc += c[k] * rows[k][x];
            if ((x & 3) == 3) opaque = opaque && rows[k][x] == 255;
        }
        out[x] = Saturate16(acc >> (kBits - kMidBits));
    }
    return !checkAlpha || opaque;
}

void VerticalPlain(const std::int16_t* const* rows, const Taps& t, int y, int begin, int values, std::int16_t* out) {
    const int taps = t.count[std::size_t(y)];
    const std::int16_t* c = t.coefs.data() + std::size_t(y) * t.maxTaps;
    for (int x = begin; x < values; ++x) {
        std::int32_t acc = 1 << (kBits - 1);
        for (int k = 0; k < taps; ++k) acc += c[k] * rows[k][x];
        out[x] = Saturate16(acc >> kBits);
    }
}

inline std::uint8_t MidToByte(std::int32_t v) { return std::uint8_t(std::clamp((v + kMidOne / 2) >> kMidBits, 0, 255)); }

bool IsOpaqueRowPlain(const std::uint8_t* in, int begin, int pixels) {
    std::uint8_t all = 255;
    for (int i = begin; i < pixels; ++i) all &= in[4 * i + 3];
    return all == 255;
}

#ifdef GLIMMORA_SCALER_X86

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

// The same with SSSE3 byte shuffles, for an even number of taps known at compile time
// (2 * Pairs): two taps a shuffle, no branches in the loop.
template <int Pairs>
__attribute__((target("ssse3"))) inline void HorizontalBytes4Fixed(const std::uint8_t* row, const Taps& t, int x0, int n,
                                                                    std::int16_t* out) {
    // Two pixels as b0 b1 g0 g1 r0 r1 a0 a1 in 16 bits: the pairs pmaddwd multiplies.
    const __m128i first = _mm_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1);
    const __m128i second = _mm_setr_epi8(8, -1, 12, -1, 9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1);
    const __m128i round = _mm_set1_epi32(1 << (kBits - kMidBits - 1));
    const std::int32_t* pairs = t.pairs.data();
    const int* start = t.start.data();
    for (int i = 0; i < n; ++i, pairs += Pairs) {
        const std::uint8_t* s = row + std::size_t(start[i] - x0) * 4;
        __m128i acc = round;
        int p = 0;
        for (; p + 1 < Pairs; p += 2) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 8 * p));
            acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_shuffle_epi8(v, first), _mm_set1_epi32(pairs[p])));
            acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_shuffle_epi8(v, second), _mm_set1_epi32(pairs[p + 1])));
        }
        if (p < Pairs) {
            const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 8 * p));
            acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_shuffle_epi8(v, first), _mm_set1_epi32(pairs[p])));
        }
        acc = _mm_srai_epi32(acc, kBits - kMidBits);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * std::size_t(i)), _mm_packs_epi32(acc, acc));
    }
}

// The same with SSSE3 byte shuffles: four taps from one 16-byte load.
__attribute__((target("ssse3")))
void HorizontalBytes4Ssse3(const std::uint8_t* row, const Taps& t, int x0, int n, std::int16_t* out) {
    if (t.maxTaps == 2 * t.pairStride) {
        switch (t.pairStride) {
        case 1: return HorizontalBytes4Fixed<1>(row, t, x0, n, out);
        case 2: return HorizontalBytes4Fixed<2>(row, t, x0, n, out);
        case 3: return HorizontalBytes4Fixed<3>(row, t, x0, n, out);
        case 4: return HorizontalBytes4Fixed<4>(row, t, x0, n, out);
        default: break;
        }
    }
    // Two pixels as b0 b1 g0 g1 r0 r1 a0 a1 in 16 bits: the pairs pmaddwd multiplies.
    const __m128i first = _mm_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1);
    const __m128i second = _mm_setr_epi8(8, -1, 12, -1, 9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1);
    const __m128i round = _mm_set1_epi32(1 << (kBits - kMidBits - 1));
    for (int i = 0; i < n; ++i) {
        const std::int32_t* pairs = t.pairs.data() + std::size_t(i) * t.pairStride;
        const std::uint8_t* s = row + std::size_t(t.start[std::size_t(i)] - x0) * 4;
        const int taps = t.count[std::size_t(i)];
        __m128i acc = round;
        int k = 0;
        for (; k + 3 < taps; k += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * k));
            acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_shuffle_epi8(v, first), _mm_set1_epi32(pairs[k / 2])));
            acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_shuffle_epi8(v, second), _mm_set1_epi32(pairs[k / 2 + 1])));
        }
        if (k + 1 < taps) {
            const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 4 * k));
            acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_shuffle_epi8(v, first), _mm_set1_epi32(pairs[k / 2])));
            k += 2;
        }
        if (k < taps) {
            // The pair's second coefficient is 0 and the load's upper bytes are zero.
            acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_shuffle_epi8(Load32(s + 4 * k), first), _mm_set1_epi32(pairs[k / 2])));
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

// Vertical pass straight from 8-bit rows: values [begin, values) of one row. With
// `checkAlpha` (four channels), returns false when an alpha byte of a row is not 255.
bool VerticalBytes(const std::uint8_t* const* rows, const Taps& t, int y, int begin, int values, bool checkAlpha,
                   std::int16_t* out) {
    const int taps = t.count[std::size_t(y)];
    const std::int32_t* pairs = t.pairs.data() + std::size_t(y) * t.pairStride;
    const __m128i zero = _mm_setzero_si128();
    const __m128i round = _mm_set1_epi32(1 << (kBits - kMidBits - 1));
    __m128i all = _mm_set1_epi8(-1);
    int x = begin;
    for (; x + 16 <= values; x += 16) {
        __m128i a0 = round, a1 = round, a2 = round, a3 = round;
        for (int k = 0; k < taps; k += 2) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + x));
            const __m128i b = k + 1 < taps ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k + 1] + x)) : all;
            all = _mm_and_si128(all, _mm_and_si128(a, b));
            const __m128i cc = _mm_set1_epi32(pairs[k / 2]);
            const __m128i lo = _mm_unpacklo_epi8(a, b);  // a0 b0 a1 b1 ... as bytes
            const __m128i hi = _mm_unpackhi_epi8(a, b);
            a0 = _mm_add_epi32(a0, _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), cc));
            a1 = _mm_add_epi32(a1, _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), cc));
            a2 = _mm_add_epi32(a2, _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), cc));
            a3 = _mm_add_epi32(a3, _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), cc));
        }
        constexpr int shift = kBits - kMidBits;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                         _mm_packs_epi32(_mm_srai_epi32(a0, shift), _mm_srai_epi32(a1, shift)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 8),
                         _mm_packs_epi32(_mm_srai_epi32(a2, shift), _mm_srai_epi32(a3, shift)));
    }
    const bool head = (std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(all, _mm_set1_epi8(-1)))) & 0x8888u) == 0x8888u;
    const bool tail = VerticalBytesPlain(rows, t, y, x, values, checkAlpha, out);
    return !checkAlpha || (head && tail);
}

// The same on AVX2, 32 bytes a step.
__attribute__((target("avx2")))
bool VerticalBytesAvx2(const std::uint8_t* const* rows, const Taps& t, int y, int values, bool checkAlpha,
                       std::int16_t* out) {
    const int taps = t.count[std::size_t(y)];
    const std::int32_t* pairs = t.pairs.data() + std::size_t(y) * t.pairStride;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i round = _mm256_set1_epi32(1 << (kBits - kMidBits - 1));
    __m256i all = _mm256_set1_epi8(-1);
    int x = 0;
    for (; x + 32 <= values; x += 32) {
        __m256i a0 = round, a1 = round, a2 = round, a3 = round;
        for (int k = 0; k < taps; k += 2) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k] + x));
            const __m256i b = k + 1 < taps ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k + 1] + x)) : all;
            all = _mm256_and_si256(all, _mm256_and_si256(a, b));
            const __m256i cc = _mm256_set1_epi32(pairs[k / 2]);
            const __m256i lo = _mm256_unpacklo_epi8(a, b);
            const __m256i hi = _mm256_unpackhi_epi8(a, b);
            a0 = _mm256_add_epi32(a0, _mm256_madd_epi16(_mm256_unpacklo_epi8(lo, zero), cc));
            a1 = _mm256_add_epi32(a1, _mm256_madd_epi16(_mm256_unpackhi_epi8(lo, zero), cc));
            a2 = _mm256_add_epi32(a2, _mm256_madd_epi16(_mm256_unpacklo_epi8(hi, zero), cc));
            a3 = _mm256_add_epi32(a3, _mm256_madd_epi16(_mm256_unpackhi_epi8(hi, zero), cc));
        }
        constexpr int shift = kBits - kMidBits;
        // Unpacking and packing work per 128-bit lane: values 0-7 | 16-23 and 8-15 | 24-31.
        const __m256i p01 = _mm256_packs_epi32(_mm256_srai_epi32(a0, shift), _mm256_srai_epi32(a1, shift));
        const __m256i p23 = _mm256_packs_epi32(_mm256_srai_epi32(a2, shift), _mm256_srai_epi32(a3, shift));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_permute2x128_si256(p01, p23, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x + 16), _mm256_permute2x128_si256(p01, p23, 0x31));
    }
    const bool head = (std::uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(all, _mm256_set1_epi8(-1)))) & 0x88888888u) ==
                      0x88888888u;
    if (x == values) return !checkAlpha || head;
    const bool tail = VerticalBytes(rows, t, y, x, values, checkAlpha, out);
    return !checkAlpha || (head && tail);
}

// Vertical pass: one output row of `values` 16-bit values from `taps` filtered rows.
void Vertical(const std::int16_t* const* rows, const Taps& t, int y, int values, std::int16_t* out) {
    const int taps = t.count[std::size_t(y)];
    const std::int32_t* pairs = t.pairs.data() + std::size_t(y) * t.pairStride;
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
    VerticalPlain(rows, t, y, x, values, out);
}

// 16-bit filtered values to bytes, rounded and clamped.
void MidToBytes(const std::int16_t* in, int values, std::uint8_t* out) {
    const __m128i round = _mm_set1_epi16(kMidOne / 2);
    int i = 0;
    for (; i + 16 <= values; i += 16) {
        const __m128i a = _mm_srai_epi16(_mm_adds_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)), round), kMidBits);
        const __m128i b = _mm_srai_epi16(_mm_adds_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 8)), round), kMidBits);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
    }
    for (; i < values; ++i) out[i] = MidToByte(in[i]);
}

// True when every pixel of the row has alpha 255.
bool IsOpaqueRowSse2(const std::uint8_t* in, int pixels) {
    // Sixteen bytes at a time: most rows of most pictures are opaque.
    __m128i all = _mm_set1_epi8(-1);
    int i = 0;
    for (; i + 4 <= pixels; i += 4)
        all = _mm_and_si128(all, _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * i)));
    const std::uint32_t alphas = std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(all, _mm_set1_epi8(-1)))) & 0x8888u;
    return alphas == 0x8888u && IsOpaqueRowPlain(in, i, pixels);
}

// The 16-bit vertical pass on AVX2. Unpacking and packing per 128-bit lane keep the order here.
__attribute__((target("avx2")))
void VerticalAvx2(const std::int16_t* const* rows, const Taps& t, int y, int values, std::int16_t* out) {
    const int taps = t.count[std::size_t(y)];
    const std::int32_t* pairs = t.pairs.data() + std::size_t(y) * t.pairStride;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i round = _mm256_set1_epi32(1 << (kBits - 1));
    int x = 0;
    for (; x + 16 <= values; x += 16) {
        __m256i lo = round, hi = round;
        for (int k = 0; k < taps; k += 2) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k] + x));
            const __m256i b = k + 1 < taps ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k + 1] + x)) : zero;
            const __m256i cc = _mm256_set1_epi32(pairs[k / 2]);
            lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), cc));
            hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), cc));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                            _mm256_packs_epi32(_mm256_srai_epi32(lo, kBits), _mm256_srai_epi32(hi, kBits)));
    }
    VerticalPlain(rows, t, y, x, values, out);
}

__attribute__((target("avx2")))
void MidToBytesAvx2(const std::int16_t* in, int values, std::uint8_t* out) {
    const __m256i round = _mm256_set1_epi16(kMidOne / 2);
    int i = 0;
    for (; i + 32 <= values; i += 32) {
        const __m256i a = _mm256_srai_epi16(
            _mm256_adds_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i)), round), kMidBits);
        const __m256i b = _mm256_srai_epi16(
            _mm256_adds_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + 16)), round), kMidBits);
        // packus works per lane: 0-7 16-23 | 8-15 24-31, put back in order.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8));
    }
    for (; i < values; ++i) out[i] = MidToByte(in[i]);
}

// The 16-bit row pass on AVX2: four taps a step, two pixels in each 128-bit lane.
__attribute__((target("avx2")))
void HorizontalWords4Avx2(const std::int16_t* row, const Taps& t, int x0, int n, std::int16_t* out) {
    // Within each lane, two pixels as b0 b1 g0 g1 r0 r1 a0 a1: the pairs pmaddwd multiplies.
    const __m256i interleave = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15,
                                                0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    const __m256i spread = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
    const __m128i interleave128 = _mm256_castsi256_si128(interleave);
    const __m128i zero = _mm_setzero_si128();
    for (int i = 0; i < n; ++i) {
        const std::int32_t* pairs = t.pairs.data() + std::size_t(i) * t.pairStride;
        const std::int16_t* s = row + std::size_t(t.start[std::size_t(i)] - x0) * 4;
        const int taps = t.count[std::size_t(i)];
        __m256i acc = _mm256_setzero_si256();
        int k = 0;
        for (; k + 3 < taps; k += 4) {
            const __m256i v = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * k)), interleave);
            const __m256i c = _mm256_permutevar8x32_epi32(
                _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pairs + k / 2))), spread);
            acc = _mm256_add_epi32(acc, _mm256_madd_epi16(v, c));
        }
        __m128i sum = _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
        sum = _mm_add_epi32(sum, _mm_set1_epi32(1 << (kBits - 1)));
        if (k + 1 < taps) {
            const __m128i v = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * k)), interleave128);
            sum = _mm_add_epi32(sum, _mm_madd_epi16(v, _mm_set1_epi32(pairs[k / 2])));
            k += 2;
        }
        if (k < taps) {
            __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 4 * k));
            v = _mm_unpacklo_epi16(v, zero);
            sum = _mm_add_epi32(sum, _mm_madd_epi16(v, _mm_set1_epi32(pairs[k / 2])));
        }
        sum = _mm_srai_epi32(sum, kBits);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * std::size_t(i)), _mm_packs_epi32(sum, sum));
    }
}

#endif  // GLIMMORA_SCALER_X86

// The kernels at the level in use.
void Horizontal4(const std::uint8_t* row, const Taps& t, int x0, int n, std::int16_t* out) {
#ifdef GLIMMORA_SCALER_X86
    if (Simd() >= 2) return HorizontalBytes4Ssse3(row, t, x0, n, out);
    if (Simd() >= 1) return HorizontalBytes4(row, t, x0, n, out);
#endif
    HorizontalBytes<4>(row, t, x0, n, out);
}

void HorizontalWords4At(const std::int16_t* row, const Taps& t, int x0, int n, std::int16_t* out) {
#ifdef GLIMMORA_SCALER_X86
    if (Simd() >= 3) return HorizontalWords4Avx2(row, t, x0, n, out);
    if (Simd() >= 1) return HorizontalWords4(row, t, x0, n, out);
#endif
    HorizontalWords<4>(row, t, x0, n, out);
}

bool VerticalBytesAt(const std::uint8_t* const* rows, const Taps& t, int y, int values, bool checkAlpha,
                     std::int16_t* out) {
#ifdef GLIMMORA_SCALER_X86
    if (Simd() >= 3) return VerticalBytesAvx2(rows, t, y, values, checkAlpha, out);
    if (Simd() >= 1) return VerticalBytes(rows, t, y, 0, values, checkAlpha, out);
#endif
    return VerticalBytesPlain(rows, t, y, 0, values, checkAlpha, out);
}

void VerticalAt(const std::int16_t* const* rows, const Taps& t, int y, int values, std::int16_t* out) {
#ifdef GLIMMORA_SCALER_X86
    if (Simd() >= 3) return VerticalAvx2(rows, t, y, values, out);
    if (Simd() >= 1) return Vertical(rows, t, y, values, out);
#endif
    VerticalPlain(rows, t, y, 0, values, out);
}

void MidToBytesAt(const std::int16_t* in, int values, std::uint8_t* out) {
#ifdef GLIMMORA_SCALER_X86
    if (Simd() >= 3) return MidToBytesAvx2(in, values, out);
    if (Simd() >= 1) return MidToBytes(in, values, out);
#endif
    for (int i = 0; i < values; ++i) out[i] = MidToByte(in[i]);
}

bool IsOpaqueRow(const std::uint8_t* in, int pixels) {
#ifdef GLIMMORA_SCALER_X86
    if (Simd() >= 1) return IsOpaqueRowSse2(in, pixels);
#endif
    return IsOpaqueRowPlain(in, 0, pixels);
}

// True when the alpha of all eight 16-bit pixels is at least opaque.
inline bool AllOpaque8(const std::int16_t* in) {
#ifdef GLIMMORA_SCALER_X86
    if (Simd() >= 1) {
        const __m128i limit = _mm_set1_epi16(kOpaqueMid - 1);
        __m128i below = _mm_setzero_si128();
        for (int j = 0; j < 4; ++j)
            below = _mm_or_si128(below, _mm_cmpgt_epi16(limit, _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8 * j))));
        return (_mm_movemask_epi8(below) & 0xC0C0) == 0;  // the alpha words of each pair of pixels
    }
#endif
    for (int j = 0; j < 8; ++j)
        if (in[4 * j + 3] < kOpaqueMid) return false;
    return true;
}

// 16-bit filtered values to the output format.
void StoreRow(const std::int16_t* in, int pixels, Layout layout, std::uint8_t* out) {
    MidToBytesAt(in, pixels * ChannelsOf(layout), out);
    switch (layout) {
    case Layout::Gray:
    case Layout::Bgr:
        break;
    case Layout::Bgrx:
        for (int i = 0; i < pixels; ++i) out[4 * i + 3] = 255;
        break;
    case Layout::Premul:
        // Ringing of the cubic filters may push colour above alpha; keep the pixel valid.
        for (int i = 0; i < pixels; ++i) {
            std::uint8_t* d = out + 4 * i;
            d[0] = std::min(d[0], d[3]);
            d[1] = std::min(d[1], d[3]);
            d[2] = std::min(d[2], d[3]);
        }
        break;
    case Layout::Straight:
        // Opaque pixels are done; the others are divided by their alpha at full precision.
        for (int i = 0; i < pixels; ++i) {
            if ((i & 7) == 0 && i + 8 <= pixels && AllOpaque8(in + 4 * i)) {
                i += 7;
                continue;
            }
            const std::int32_t a = in[4 * i + 3];
            if (a >= kOpaqueMid) continue;
            std::uint8_t* d = out + 4 * i;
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

// Straight colour premultiplied into 16 bits with kMidBits fraction bits. Unless `always`, an
// opaque row is left alone and false returned: premultiplying it would change nothing, and
// the 8-bit pass gives the same values.
bool PremultiplyWords(const std::uint8_t* in, int pixels, std::int16_t* out, bool always) {
    if (!always && IsOpaqueRow(in, pixels)) return false;
    for (int i = 0; i < pixels; ++i) {
        const std::uint32_t a = in[4 * i + 3];
        for (int ch = 0; ch < 3; ++ch) out[4 * i + ch] = std::int16_t((in[4 * i + ch] * a * kMidOne + 127) / 255);
        out[4 * i + 3] = std::int16_t(a * kMidOne);
    }
    return true;
}

// Which pass runs first. Filtering down the columns first is cheaper when the picture
// shrinks a lot (the vertical pass runs over whole rows at once); across the rows first when it
// grows. Decided from the sizes alone, so every rectangle of one output is made the same way.
// Taps an output pixel needs along an axis, from the sizes alone.
double NominalTaps(int inLen, int outLen, InterpolationMode mode) {
    const double scale = double(inLen) / double(outLen);
    switch (mode) {
    case InterpolationMode::NearestNeighbor: return 1.0;
    case InterpolationMode::Linear: return 2.0;
    case InterpolationMode::Cubic: return 4.0;
    case InterpolationMode::Fant: return std::ceil(scale) + 1.0;
    case InterpolationMode::HighQualityCubic: break;
    }
    return 4.0 * std::max(1.0, scale);
}

bool VerticalFirst(Size inSize, Size outSize, InterpolationMode mode) {
    // The horizontal pass costs about four times the vertical one per value and tap.
    const double tapsX = NominalTaps(inSize.width, outSize.width, mode);
    const double tapsY = NominalTaps(inSize.height, outSize.height, mode);
    const double horizontalFirst = double(inSize.height) * outSize.width * tapsX * 4.0 +
                                   double(outSize.height) * outSize.width * tapsY;
    const double verticalFirst = double(outSize.height) * inSize.width * tapsY +
                                 double(outSize.height) * outSize.width * tapsX * 4.0;
    return verticalFirst < horizontalFirst;
}

// Input rows as the vertical-first order needs them: 8-bit rows as they are, or, for straight
// alpha with transparent pixels in the window, 16-bit premultiplied copies kept in a ring.
class PremultipliedRows {
public:
    bool Init(int ring, int pixels) {
        m_ring = ring;
        m_values = pixels * 4;
        try {
            m_rows.resize(std::size_t(ring) * std::size_t(m_values) + 8);
            m_index.assign(std::size_t(ring), -1);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    const std::int16_t* Row(int j, const std::uint8_t* src) {
        const std::size_t slot = std::size_t(j % m_ring);
        std::int16_t* row = m_rows.data() + slot * std::size_t(m_values);
        if (m_index[slot] != j) {
            m_index[slot] = j;
            PremultiplyWords(src, m_values / 4, row, true);
        }
        return row;
    }

private:
    int m_ring = 0;
    int m_values = 0;
    std::vector<std::int16_t> m_rows;
    std::vector<int> m_index;
};

// Scales output rect `r` from an input region whose first pixel is input (rx0, ry0).
bool ScaleRegion(const std::uint8_t* region, std::size_t regionStride, int rx0, int ry0, Size inSize,
                 PixelFormat format, Size outSize, const Rect& r, InterpolationMode mode, const Taps& tx,
                 const Taps& ty, std::uint8_t* out, std::size_t outStride) {
    const Layout layout = LayoutOf(format);
    const int channels = ChannelsOf(layout);
    const int bytes = BitsPerPixel(format) / 8;
    const int x0 = tx.First();
    const int x1 = tx.End();
    const int inValues = (x1 - x0) * channels;
    const int outValues = r.width * channels;
    const int ring = ty.maxTaps;
    const bool verticalFirst = VerticalFirst(inSize, outSize, mode);
    const double ratio = double(inSize.height) / double(outSize.height);
    const std::int64_t work = std::int64_t(r.width) * channels * (tx.maxTaps + ty.maxTaps) +
                              std::int64_t(x1 - x0) * channels * std::max(1, int(ratio));
    // Bands are long enough that the rows shared with the next band are a small extra.
    const int minBand = std::max(1, int(std::ceil(8.0 * ring / std::max(1.0, ratio))));
    const int bandCount = std::max(1, r.height / minBand);
    std::atomic<bool> ok{true};
    auto inputRow = [&](int j) {
        return region + std::size_t(j - ry0) * regionStride + std::size_t(x0 - rx0) * bytes;
    };

    auto horizontalFirstBand = [&](int yBegin, int yEnd) {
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
                const std::uint8_t* src = inputRow(j);
                std::int16_t* dst = hrows.data() + std::size_t(j % ring) * outValues;
                switch (layout) {
                case Layout::Gray: HorizontalBytes<1>(src, tx, x0, r.width, dst); break;
                case Layout::Bgr: HorizontalBytes<3>(src, tx, x0, r.width, dst); break;
                case Layout::Straight:
                    if (PremultiplyWords(src, x1 - x0, premultiplied.data(), false)) {
                        HorizontalWords4At(premultiplied.data(), tx, x0, r.width, dst);
                        break;
                    }
                    [[fallthrough]];
                default: Horizontal4(src, tx, x0, r.width, dst); break;
                }
            }
            have1 = std::max(have1, s + n);
            for (int k = 0; k < n; ++k) rowPtrs[std::size_t(k)] = hrows.data() + std::size_t((s + k) % ring) * outValues;
            VerticalAt(rowPtrs.data(), ty, y, outValues, vrow.data());
            StoreRow(vrow.data(), r.width, layout, out + std::size_t(y) * outStride);
        }
    };

    auto verticalFirstBand = [&](int yBegin, int yEnd) {
        std::vector<std::int16_t> vrow, hrow;
        std::vector<const std::uint8_t*> bytePtrs;
        std::vector<const std::int16_t*> wordPtrs;
        PremultipliedRows premultiplied;
        try {
            vrow.resize(std::size_t(inValues) + 8);
            hrow.resize(std::size_t(outValues));
            bytePtrs.resize(std::size_t(ring));
            wordPtrs.resize(std::size_t(ring));
        } catch (const std::bad_alloc&) {
            ok = false;
            return;
        }
        if (layout == Layout::Straight && !premultiplied.Init(ring, x1 - x0)) {
            ok = false;
            return;
        }
        for (int y = yBegin; y < yEnd; ++y) {
            const int s = ty.start[std::size_t(y)];
            const int n = ty.count[std::size_t(y)];
            for (int k = 0; k < n; ++k) bytePtrs[std::size_t(k)] = inputRow(s + k);
            // Optimistically filtered as bytes; straight alpha with a transparent pixel in the
            // window is filtered again premultiplied.
            const bool check = layout == Layout::Straight;
            const bool opaque = VerticalBytesAt(bytePtrs.data(), ty, y, inValues, check, vrow.data());
            if (!opaque) {
                for (int k = 0; k < n; ++k) wordPtrs[std::size_t(k)] = premultiplied.Row(s + k, bytePtrs[std::size_t(k)]);
                VerticalAt(wordPtrs.data(), ty, y, inValues, vrow.data());
            }
            switch (channels) {
            case 1: HorizontalWords<1>(vrow.data(), tx, x0, r.width, hrow.data()); break;
            case 3: HorizontalWords<3>(vrow.data(), tx, x0, r.width, hrow.data()); break;
            default: HorizontalWords4At(vrow.data(), tx, x0, r.width, hrow.data()); break;
            }
            StoreRow(hrow.data(), r.width, layout, out + std::size_t(y) * outStride);
        }
    };

    SplitRows(bandCount, work * (r.height / bandCount), [&](int bandBegin, int bandEnd) {
        const int yBegin = int(std::int64_t(r.height) * bandBegin / bandCount);
        const int yEnd = int(std::int64_t(r.height) * bandEnd / bandCount);
        if (verticalFirst) verticalFirstBand(yBegin, yEnd);
        else horizontalFirstBand(yBegin, yEnd);
    });
    return ok;
}

// Taps of output rows [begin, end) of `t`, the same coefficients as the whole run.
bool SliceTaps(const Taps& t, int begin, int end, Taps& slice) {
    slice.maxTaps = t.maxTaps;
    slice.pairStride = t.pairStride;
    try {
        slice.start.assign(t.start.begin() + begin, t.start.begin() + end);
        slice.count.assign(t.count.begin() + begin, t.count.begin() + end);
        slice.coefs.assign(t.coefs.begin() + std::ptrdiff_t(begin) * t.maxTaps, t.coefs.begin() + std::ptrdiff_t(end) * t.maxTaps);
        slice.pairs.assign(t.pairs.begin() + std::ptrdiff_t(begin) * t.pairStride,
                           t.pairs.begin() + std::ptrdiff_t(end) * t.pairStride);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Input rows a band of output rows is made from at a time: enough that the rows two bands
// share are a small extra, few enough to stay in the caches.
constexpr int kBandInputRows = 64;

// Bytes of input rows the bands in flight may hold together; at least two bands are kept.
constexpr std::size_t kBandBudget = std::size_t(64) << 20;
// One band larger than this (its filter window's rows of a picture wider and taller than any
// real one) is not attempted: the picture is refused instead of the two bands costing gigabytes.
constexpr std::size_t kMaxBandBytes = std::size_t(512) << 20;
// The largest picture pulled whole after its cheaper stand-in could not be made.
constexpr std::uint64_t kFallbackPullBytes = std::uint64_t(256) << 20;

// Scales output rect `r` from input rows read top to bottom by `reader` (opened at row
// need.y for columns [need.x, need.x + need.width)), holding only a few bands of input rows:
// while earlier bands are scaled on helper threads, the next is decoded into a free one. Each
// band is scaled with the taps of the whole rectangle, so the bytes are those of a scale from
// the whole input region.
bool ScaleBanded(RowReader& reader, const Rect& need, Size inSize, PixelFormat format, Size outSize, const Rect& r,
                 InterpolationMode mode, const Taps& tx, const Taps& ty, std::uint8_t* out, std::size_t outStride) {
    const int bytes = BitsPerPixel(format) / 8;
    const std::size_t rowStride = std::size_t(AlignedStride(need.width, bytes * 8));
    const double ratio = double(inSize.height) / double(outSize.height);
    const int bandRows = std::clamp(int(kBandInputRows / std::max(1.0, ratio)), 1, r.height);
    auto windowOf = [&](int b0, int b1, int& lo, int& hi) {
        lo = ty.start[std::size_t(b0)];
        hi = lo;
        for (int y = b0; y < b1; ++y) {
            lo = std::min(lo, ty.start[std::size_t(y)]);
            hi = std::max(hi, ty.start[std::size_t(y)] + ty.count[std::size_t(y)]);
        }
    };
    int capacity = 0;
    for (int b0 = 0; b0 < r.height; b0 += bandRows) {
        int lo = 0, hi = 0;
        windowOf(b0, std::min(r.height, b0 + bandRows), lo, hi);
        capacity = std::max(capacity, hi - lo);
    }
    struct Band {
        std::unique_ptr<std::uint8_t[]> rows;  // not zeroed: every row used is read first
        int lo = 0;
        int hi = 0;
        int b0 = 0;
        int b1 = 0;
        Taps taps;
        std::future<bool> scaled;
    };
    // A band scales on one thread; more bands in flight keep the cores busy when each band
    // is a single output row of a large reduction.
    const std::size_t bandBytes = rowStride * std::size_t(std::max(capacity, 1));
    if (bandBytes > kMaxBandBytes) return false;
    const int bandCount = int(std::clamp<std::size_t>(kBandBudget / std::max<std::size_t>(bandBytes, 1), 2,
                                                      std::max(2, std::min(8, UsableProcessorCount()))));
    std::vector<Band> bands(static_cast<std::size_t>(bandCount));
    for (Band& band : bands) {
        band.rows.reset(new (std::nothrow) std::uint8_t[bandBytes]);
        if (!band.rows) return false;
    }
    auto scale = [&](const Band& band) {
        return ScaleRegion(band.rows.get(), rowStride, need.x, band.lo, inSize, format, outSize,
                           Rect{r.x, r.y + band.b0, r.width, band.b1 - band.b0}, mode, tx, band.taps,
                           out + std::size_t(band.b0) * outStride, outStride);
    };
    auto finish = [](Band& band) { return !band.scaled.valid() || band.scaled.get(); };
    int next = need.y;  // the reader's next row
    const Band* previous = nullptr;
    bool ok = true;
    for (int b0 = 0, k = 0; ok && b0 < r.height; b0 += bandRows, ++k) {
        Band& band = bands[std::size_t(k % bandCount)];
        ok = finish(band);  // its last user, bandCount bands back
        if (!ok) break;
        band.b0 = b0;
        band.b1 = std::min(r.height, b0 + bandRows);
        windowOf(band.b0, band.b1, band.lo, band.hi);
        int have = band.lo;  // rows [band.lo, have) are in place
        if (previous && band.lo < previous->hi) {
            // The rows shared with the previous band, which is only read meanwhile.
            have = previous->hi;
            std::memcpy(band.rows.get(), previous->rows.get() + std::size_t(band.lo - previous->lo) * rowStride,
                        std::size_t(have - band.lo) * rowStride);
        } else {
            ok = reader.SkipRows(band.lo - next);
            next = band.lo;
        }
        if (ok && band.hi > have) {
            ok = reader.ReadRows(band.hi - have, rowStride, band.rows.get() + std::size_t(have - band.lo) * rowStride);
            next = band.hi;
        }
        ok = ok && SliceTaps(ty, band.b0, band.b1, band.taps);
        if (!ok) break;
        try {
            band.scaled = std::async(std::launch::async, [&scale, &band] { return scale(band); });
        } catch (const std::system_error&) {
            ok = scale(band);  // no thread to spare: scale it here
        }
        previous = &band;
    }
    for (Band& band : bands) ok = finish(band) && ok;
    return ok;
}

// Makes output rectangle `r` part by part, each small enough that its weight tables stay
// within kMaxTableTaps; one part (r itself) for all but extreme reductions. Each output pixel
// has the same weights whichever part it is made in.
bool InParts(Size inSize, Size outSize, InterpolationMode mode, const Rect& r,
             const std::function<bool(const Rect&)>& part) {
    const std::int64_t bx = TapBound(inSize.width, outSize.width, mode);
    const std::int64_t by = TapBound(inSize.height, outSize.height, mode);
    const int cols = int(std::clamp<std::int64_t>(kMaxTableTaps / bx, 1, r.width));
    const int rows = int(std::clamp<std::int64_t>(kMaxTableTaps / by, 1, r.height));
    for (int y = r.y; y < r.y + r.height; y += rows)
        for (int x = r.x; x < r.x + r.width; x += cols)
            if (!part(Rect{x, y, std::min(cols, r.x + r.width - x), std::min(rows, r.y + r.height - y)})) return false;
    return true;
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
        if (ScaleFrom(input, r, stride, buffer)) return true;
        // A stand-in that cannot produce its pixels: the picture itself may still, as long as
        // trying costs no more than a picture of ordinary size. The stand-in of a damaged file
        // fails the same way the picture would, and pulling a huge picture whole to find that out
        // would cost gigabytes.
        return input != m_input && FallbackAffordable() && ScaleFrom(m_input, r, stride, buffer);
    }

private:
    // Whether the picture itself may be tried after its stand-in failed: in memory or read in
    // sequence (bounded either way), or small enough to pull whole.
    bool FallbackAffordable() const {
        if (std::dynamic_pointer_cast<MemoryBitmap>(m_input) || dynamic_cast<RowSequence*>(m_input.get())) return true;
        const Size full = m_input->GetSize();
        const std::uint64_t whole =
            ByteCount(AlignedStride(full.width, BitsPerPixel(GetPixelFormat())), std::uint64_t(std::max(full.height, 0)));
        return whole <= kFallbackPullBytes;
    }

    bool ScaleFrom(const BitmapSourcePtr& input, const Rect& r, std::size_t stride, std::uint8_t* buffer) {
        const Size inSize = input->GetSize();
        if (inSize.width <= 0 || inSize.height <= 0 || input->GetPixelFormat() != GetPixelFormat()) return false;
        const std::size_t bytes = std::size_t(BitsPerPixel(GetPixelFormat()) / 8);
        return InParts(inSize, GetSize(), m_mode, r, [&](const Rect& part) {
            return ScalePart(input, part, stride,
                             buffer + std::size_t(part.y - r.y) * stride + std::size_t(part.x - r.x) * bytes);
        });
    }

    bool ScalePart(const BitmapSourcePtr& input, const Rect& r, std::size_t stride, std::uint8_t* buffer) {
        const Size outSize = GetSize();
        const PixelFormat format = GetPixelFormat();
        const int bytes = BitsPerPixel(format) / 8;
        const Size inSize = input->GetSize();
        Taps tx, ty;
        if (!MakeTaps(inSize.width, m_width, r.x, r.width, m_mode, tx) ||
            !MakeTaps(inSize.height, m_height, r.y, r.height, m_mode, ty))
            return false;
        const Rect need{tx.First(), ty.First(), tx.End() - tx.First(), ty.End() - ty.First()};

        if (auto memory = std::dynamic_pointer_cast<MemoryBitmap>(input)) {
            // Already in memory: read it where it is.
            return ScaleRegion(memory->Data(), memory->Stride(), 0, 0, inSize, format, outSize, r, m_mode, tx, ty, buffer,
                               stride);
        }
        if (auto* sequence = dynamic_cast<RowSequence*>(input.get())) {
            // A source decoded in sequence: only a band of its rows is held at a time.
            if (std::unique_ptr<RowReader> reader = sequence->OpenRows(need.x, need.width, need.y))
                return ScaleBanded(*reader, need, inSize, format, outSize, r, m_mode, tx, ty, buffer, stride);
        }
        // Everything the rectangle needs is pulled from the input in one request.
        const std::uint64_t needStride = AlignedStride(need.width, bytes * 8);
        const std::uint64_t needBytes = ByteCount(needStride, std::uint64_t(need.height));
        if (needBytes > MaxPixelBytes()) return false;
        // Not zeroed: the input writes every byte, and zeroing a large picture costs as much as copying it.
        std::unique_ptr<std::uint8_t[]> pixels(new (std::nothrow) std::uint8_t[std::size_t(needBytes)]);
        if (!pixels) return false;
        if (!input->CopyPixels(&need, std::size_t(needStride), std::size_t(needBytes), pixels.get())) return false;
        return ScaleRegion(pixels.get(), std::size_t(needStride), need.x, need.y, inSize, format, outSize, r, m_mode, tx, ty,
                           buffer, stride);
    }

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

int LimitScalerSimd(int level) {
    const int best = BestSimd();
    const int used = level < 0 ? best : std::min(level, best);
    g_simd.store(used, std::memory_order_relaxed);
    return used;
}

bool ScalePixels(const std::uint8_t* in, std::size_t inStride, Size inSize, PixelFormat format, Size outSize,
                 const Rect& outRect, InterpolationMode mode, std::uint8_t* out, std::size_t outStride) {
    if (!in || !out || !Scalable(format) || inSize.width <= 0 || inSize.height <= 0 || outSize.width <= 0 ||
        outSize.height <= 0)
        return false;
    const int bytes = BitsPerPixel(format) / 8;
    if (inStride < std::size_t(inSize.width) * bytes) return false;
    if (!ValidOutput(outSize, outRect, outStride, bytes, ~std::size_t(0))) return false;
    return InParts(inSize, outSize, mode, outRect, [&](const Rect& r) {
        Taps tx, ty;
        if (!MakeTaps(inSize.width, outSize.width, r.x, r.width, mode, tx) ||
            !MakeTaps(inSize.height, outSize.height, r.y, r.height, mode, ty))
            return false;
        std::uint8_t* part = out + std::size_t(r.y - outRect.y) * outStride + std::size_t(r.x - outRect.x) * bytes;
        return ScaleRegion(in, inStride, 0, 0, inSize, format, outSize, r, mode, tx, ty, part, outStride);
    });
}

BitmapSourcePtr ScaleSource(const BitmapSourcePtr& source, int width, int height, InterpolationMode mode) {
    if (!source || width <= 0 || height <= 0) return source;
    if (source->GetSize() == Size{width, height}) return source;
    const Size inSize = source->GetSize();
    if (inSize.width <= 0 || inSize.height <= 0 || !Scalable(source->GetPixelFormat())) return source;
    // A reduction whose filter window would pass kMaxTaps is area-averaged to an intermediate
    // size first (itself staged again when still too large), so no table grows with the input.
    auto staged = [&](int inLen, int outLen) {
        if (TapBound(inLen, outLen, mode) <= kMaxTaps) return inLen;
        return int(std::min<std::int64_t>(inLen, std::int64_t(outLen) * kStageRatio));
    };
    const int midW = staged(inSize.width, width), midH = staged(inSize.height, height);
    if (midW != inSize.width || midH != inSize.height)
        return std::make_shared<Scaler>(ScaleSource(source, midW, midH, InterpolationMode::Fant), width, height, mode);
    return std::make_shared<Scaler>(source, width, height, mode);
}

}  // namespace imaging
