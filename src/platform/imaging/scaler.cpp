#include "platform/imaging/scaler.h"

#include "platform/imaging/format_converter.h"
#include "platform/imaging/memory_bitmap.h"
#include "platform/imaging/thread_split.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace imaging {

namespace {

// Filter taps of a run of output pixels along one axis.
struct Taps {
    int maxTaps = 0;
    std::vector<int> start;    // first input index of each output index
    std::vector<int> count;    // number of taps
    std::vector<float> weights;  // count x maxTaps, the unused ones 0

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
    try {
        taps.weights.assign(std::size_t(n) * std::size_t(taps.maxTaps), 0.0f);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < taps.count[std::size_t(k)]; ++j)
            taps.weights[std::size_t(k) * taps.maxTaps + j] = float(rows[std::size_t(k)][std::size_t(j)]);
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

// Input bytes to floats; straight alpha is premultiplied here (in full precision).
__attribute__((target_clones("avx2", "default")))
void LoadRow(const std::uint8_t* in, int values, bool premultiply, float* out) {
    if (!premultiply) {
        for (int i = 0; i < values; ++i) out[i] = float(in[i]);
        return;
    }
    constexpr float inv = 1.0f / 255.0f;
    for (int i = 0; i < values; i += 4) {
        const float a = float(in[i + 3]);
        const float f = a * inv;
        out[i] = float(in[i]) * f;
        out[i + 1] = float(in[i + 1]) * f;
        out[i + 2] = float(in[i + 2]) * f;
        out[i + 3] = a;
    }
}

template <int C>
inline void HorizontalT(const float* row, const Taps& t, int x0, int n, float* out) {
    const int m = t.maxTaps;
    for (int i = 0; i < n; ++i) {
        const float* w = t.weights.data() + std::size_t(i) * m;
        const float* s = row + std::size_t(t.start[std::size_t(i)] - x0) * C;
        const int taps = t.count[std::size_t(i)];
        float acc[C] = {};
        for (int k = 0; k < taps; ++k)
            for (int c = 0; c < C; ++c) acc[c] += w[k] * s[k * C + c];
        for (int c = 0; c < C; ++c) out[std::size_t(i) * C + c] = acc[c];
    }
}

__attribute__((target_clones("avx2", "default")))
void Horizontal(int channels, const float* row, const Taps& t, int x0, int n, float* out) {
    switch (channels) {
    case 1: HorizontalT<1>(row, t, x0, n, out); break;
    case 3: HorizontalT<3>(row, t, x0, n, out); break;
    default: HorizontalT<4>(row, t, x0, n, out); break;
    }
}

__attribute__((target_clones("avx2", "default")))
void Vertical(const float* const* rows, const float* w, int taps, int values, float* acc) {
    const float w0 = w[0];
    const float* r0 = rows[0];
    for (int x = 0; x < values; ++x) acc[x] = w0 * r0[x];
    for (int k = 1; k < taps; ++k) {
        const float wk = w[k];
        const float* r = rows[k];
        for (int x = 0; x < values; ++x) acc[x] += wk * r[x];
    }
}

inline std::uint8_t ToByte(float v) {
    v = std::min(255.0f, std::max(0.0f, v));
    return std::uint8_t(int(v + 0.5f));
}

__attribute__((target_clones("avx2", "default")))
void StoreRow(const float* acc, int pixels, Layout layout, std::uint8_t* out) {
    switch (layout) {
    case Layout::Gray:
    case Layout::Bgr: {
        const int values = pixels * ChannelsOf(layout);
        for (int i = 0; i < values; ++i) out[i] = ToByte(acc[i]);
        break;
    }
    case Layout::Bgrx:
        for (int i = 0; i < pixels; ++i) {
            out[4 * i] = ToByte(acc[4 * i]);
            out[4 * i + 1] = ToByte(acc[4 * i + 1]);
            out[4 * i + 2] = ToByte(acc[4 * i + 2]);
            out[4 * i + 3] = 255;
        }
        break;
    case Layout::Premul:
        for (int i = 0; i < pixels; ++i) {
            const std::uint8_t a = ToByte(acc[4 * i + 3]);
            // Ringing of the cubic filters may push colour above alpha; keep the pixel valid.
            out[4 * i] = std::min(a, ToByte(acc[4 * i]));
            out[4 * i + 1] = std::min(a, ToByte(acc[4 * i + 1]));
            out[4 * i + 2] = std::min(a, ToByte(acc[4 * i + 2]));
            out[4 * i + 3] = a;
        }
        break;
    case Layout::Straight:
        for (int i = 0; i < pixels; ++i) {
            const float a = acc[4 * i + 3];
            const std::uint8_t ab = ToByte(a);
            const float f = ab == 0 ? 0.0f : 255.0f / a;
            out[4 * i] = ToByte(acc[4 * i] * f);
            out[4 * i + 1] = ToByte(acc[4 * i + 1] * f);
            out[4 * i + 2] = ToByte(acc[4 * i + 2] * f);
            out[4 * i + 3] = ab;
        }
        break;
    }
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
    const int inValues = (x1 - x0) * channels;
    const int outValues = r.width * channels;
    const int ring = ty.maxTaps;
    const std::int64_t work = std::int64_t(r.width) * channels * (tx.maxTaps + ty.maxTaps) +
                              std::int64_t(x1 - x0) * channels * inSize.height / std::max(1, outSize.height);
    // Bands are long enough that the rows shared with the next band are a small extra.
    const double ratio = double(inSize.height) / double(outSize.height);
    const int minBand = std::max(1, int(std::ceil(8.0 * ring / std::max(1.0, ratio))));
    const int bandCount = std::max(1, r.height / minBand);
    bool ok = true;
    std::mutex failMutex;

    SplitRows(bandCount, work * (r.height / bandCount), [&](int bandBegin, int bandEnd) {
        const int yBegin = int(std::int64_t(r.height) * bandBegin / bandCount);
        const int yEnd = int(std::int64_t(r.height) * bandEnd / bandCount);
        std::vector<float> loaded, hrows, acc;
        std::vector<const float*> rowPtrs;
        try {
            loaded.resize(std::size_t(inValues));
            hrows.resize(std::size_t(ring) * std::size_t(outValues));
            acc.resize(std::size_t(outValues));
            rowPtrs.resize(std::size_t(ring));
        } catch (const std::bad_alloc&) {
            std::lock_guard<std::mutex> lock(failMutex);
            ok = false;
            return;
        }
        // Input rows already filtered across: [have0, have1), row j kept in slot j % ring.
        int have0 = 0, have1 = 0;
        for (int y = yBegin; y < yEnd; ++y) {
            const int s = ty.start[std::size_t(y)];
            const int n = ty.count[std::size_t(y)];
            if (s >= have1) have0 = have1 = s;
            have0 = std::max(have0, s);
            for (int j = have1; j < s + n; ++j) {
                const std::uint8_t* src = region + std::size_t(j - ry0) * regionStride + std::size_t(x0 - rx0) * bytes;
                if (layout == Layout::Bgrx) {
                    // The fourth byte of BGR32 is undefined: filter it as opaque.
                    for (int i = 0; i < x1 - x0; ++i) {
                        loaded[4 * i] = src[4 * i];
                        loaded[4 * i + 1] = src[4 * i + 1];
                        loaded[4 * i + 2] = src[4 * i + 2];
                        loaded[4 * i + 3] = 255.0f;
                    }
                } else {
                    LoadRow(src, inValues, layout == Layout::Straight, loaded.data());
                }
                Horizontal(channels, loaded.data(), tx, x0, r.width, hrows.data() + std::size_t(j % ring) * outValues);
            }
            have1 = std::max(have1, s + n);
            for (int k = 0; k < n; ++k) rowPtrs[std::size_t(k)] = hrows.data() + std::size_t((s + k) % ring) * outValues;
            Vertical(rowPtrs.data(), ty.weights.data() + std::size_t(y) * ty.maxTaps, n, outValues, acc.data());
            StoreRow(acc.data(), r.width, layout, out + std::size_t(y) * outStride);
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
