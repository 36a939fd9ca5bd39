#include "platform/imaging/color_transform.h"

#include "platform/imaging/format_converter.h"
#include "platform/imaging/thread_split.h"

#include <lcms2.h>

#if defined(__x86_64__) || defined(__i386__)
#define GLIMMORA_COLOR_X86 1
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace imaging {

namespace {

// A colour transform of BGRA32 rows, shared read-only by every thread.
class SharedTransform {
public:
    virtual ~SharedTransform() = default;
    // `pixels` pixels from `in` to `out` (different buffers); alpha is copied.
    virtual void Apply(const std::uint8_t* in, std::uint8_t* out, int pixels) const = 0;
};

// One lcms2 transform, made without its one-pixel cache so that threads may share it.
class LcmsTransform final : public SharedTransform {
public:
    explicit LcmsTransform(cmsHTRANSFORM handle) : m_handle(handle) {}
    ~LcmsTransform() override { cmsDeleteTransform(m_handle); }
    LcmsTransform(const LcmsTransform&) = delete;
    LcmsTransform& operator=(const LcmsTransform&) = delete;
    void Apply(const std::uint8_t* in, std::uint8_t* out, int pixels) const override {
        cmsDoTransform(m_handle, in, out, cmsUInt32Number(pixels));
    }

private:
    cmsHTRANSFORM m_handle;
};

// Between two matrix-shaper profiles (most embedded RGB profiles, and sRGB) a colour is
// three tone curves, a 3 x 3 matrix and three inverse curves: tables built once with lcms2's
// own curve evaluation, then a few multiplications a pixel instead of lcms2's generic path.
class MatrixShaperTransform final : public SharedTransform {
public:
    // The inverse of a gamma curve is steep near black: below kFineEnd the encoding table has
    // steps 16 times finer than above.
    static constexpr float kFineEnd = 1.0f / 64.0f;
    static constexpr int kFine = 4096;
    static constexpr int kCoarse = 16384;
    static constexpr int kRun = 64;

    void Apply(const std::uint8_t* in, std::uint8_t* out, int pixels) const override {
        // In runs of a fixed length, so the arithmetic between the table lookups vectorises.
        float rgb[3][kRun];
        int index[3][kRun];
        for (int begin = 0; begin < pixels; begin += kRun) {
            const int n = std::min(kRun, pixels - begin);
            const std::uint8_t* s = in + 4 * std::size_t(begin);
            std::uint8_t* d = out + 4 * std::size_t(begin);
            for (int i = 0; i < n; ++i) {
                rgb[0][i] = m_decode[0][s[4 * i + 2]];
                rgb[1][i] = m_decode[1][s[4 * i + 1]];
                rgb[2][i] = m_decode[2][s[4 * i]];
            }
            for (int i = n; i < kRun; ++i) rgb[0][i] = rgb[1][i] = rgb[2][i] = 0.0f;
            for (int c = 0; c < 3; ++c) Indices(c, rgb, index[c], kRun);
            for (int i = 0; i < n; ++i) {
                d[4 * i + 2] = m_encode[0][index[0][i]];
                d[4 * i + 1] = m_encode[1][index[1][i]];
                d[4 * i] = m_encode[2][index[2][i]];
                d[4 * i + 3] = s[4 * i + 3];
            }
        }
    }

    // Table indices of output channel c for `n` (a multiple of 4) linear input pixels.
    void Indices(int c, const float (*rgb)[kRun], int* index, int n) const {
        const float m0 = m_matrix[c][0], m1 = m_matrix[c][1], m2 = m_matrix[c][2];
        constexpr float fineScale = float(kFine - 1) / kFineEnd;
        constexpr float coarseScale = float(kCoarse - 1);
#ifdef GLIMMORA_COLOR_X86
        const __m128i coarseBase = _mm_set1_epi32(kFine);
        for (int i = 0; i < n; i += 4) {
            __m128 v = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(m0), _mm_loadu_ps(rgb[0] + i)),
                                             _mm_mul_ps(_mm_set1_ps(m1), _mm_loadu_ps(rgb[1] + i))),
                                  _mm_mul_ps(_mm_set1_ps(m2), _mm_loadu_ps(rgb[2] + i)));
            // max(v, 0) gives 0 for a NaN, so every index stays inside the table.
            v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.0f));
            const __m128i fine = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, _mm_set1_ps(fineScale)), _mm_set1_ps(0.5f)));
            const __m128i coarse = _mm_add_epi32(
                coarseBase, _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, _mm_set1_ps(coarseScale)), _mm_set1_ps(0.5f))));
            const __m128i low = _mm_castps_si128(_mm_cmplt_ps(v, _mm_set1_ps(kFineEnd)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(index + i),
                             _mm_or_si128(_mm_and_si128(low, fine), _mm_andnot_si128(low, coarse)));
        }
#else
        for (int i = 0; i < n; ++i) {
            float v = m0 * rgb[0][i] + m1 * rgb[1][i] + m2 * rgb[2][i];
            v = std::isnan(v) ? 0.0f : std::min(1.0f, std::max(0.0f, v));
            index[i] = v < kFineEnd ? int(v * fineScale + 0.5f) : kFine + int(v * coarseScale + 0.5f);
        }
#endif
    }

    // Null when either profile is not a plain matrix-shaper one.
    static std::shared_ptr<const SharedTransform> Build(cmsHPROFILE from, cmsHPROFILE to) {
        double fromMatrix[3][3], toMatrix[3][3], toInverse[3][3];
        cmsToneCurve* fromCurves[3];
        cmsToneCurve* toCurves[3];
        if (!ReadMatrixShaper(from, fromMatrix, fromCurves) || !ReadMatrixShaper(to, toMatrix, toCurves)) return nullptr;
        if (!Invert(toMatrix, toInverse)) return nullptr;
        auto t = std::make_shared<MatrixShaperTransform>();
        for (int c = 0; c < 3; ++c) {
            for (int v = 0; v < 256; ++v) {
                const float linear = cmsEvalToneCurveFloat(fromCurves[c], float(v) / 255.0f);
                if (!std::isfinite(linear)) return nullptr;  // a broken curve: leave it to lcms2
                t->m_decode[c][v] = linear;
            }
            cmsToneCurve* inverse = cmsReverseToneCurveEx(4096, toCurves[c]);
            if (!inverse) return nullptr;
            auto encode = [&](float linear) {
                const float v = cmsEvalToneCurveFloat(inverse, linear);
                return std::uint8_t(std::lround(std::min(1.0f, std::max(0.0f, v)) * 255.0f));
            };
            for (int i = 0; i < kFine; ++i) t->m_encode[c][i] = encode(float(i) * kFineEnd / float(kFine - 1));
            for (int i = 0; i < kCoarse; ++i) t->m_encode[c][kFine + i] = encode(float(i) / float(kCoarse - 1));
            cmsFreeToneCurve(inverse);
            for (int k = 0; k < 3; ++k) {
                double sum = 0.0;
                for (int j = 0; j < 3; ++j) sum += toInverse[c][j] * fromMatrix[j][k];
                if (!std::isfinite(sum)) return nullptr;
                t->m_matrix[c][k] = float(sum);
            }
        }
        return t;
    }

private:
    // RGB -> XYZ matrix (colorants as columns) and the three tone curves, owned by the profile.
    static bool ReadMatrixShaper(cmsHPROFILE profile, double matrix[3][3], cmsToneCurve* curves[3]) {
        if (!cmsIsMatrixShaper(profile)) return false;
        // With lookup tables present lcms2 would use them rather than the matrix.
        const cmsTagSignature tables[] = {cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag, cmsSigBToA0Tag,
                                          cmsSigBToA1Tag, cmsSigBToA2Tag, cmsSigDToB0Tag, cmsSigBToD0Tag};
        for (cmsTagSignature tag : tables)
            if (cmsIsTag(profile, tag)) return false;
        const cmsTagSignature colorants[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
        const cmsTagSignature trcs[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
        for (int c = 0; c < 3; ++c) {
            const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, colorants[c]));
            curves[c] = static_cast<cmsToneCurve*>(cmsReadTag(profile, trcs[c]));
            if (!xyz || !curves[c]) return false;
            matrix[0][c] = xyz->X;
            matrix[1][c] = xyz->Y;
            matrix[2][c] = xyz->Z;
        }
        return true;
    }

    static bool Invert(const double m[3][3], double out[3][3]) {
        const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        if (std::fabs(det) < 1e-9) return false;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                // Cofactor of (c, r) over the determinant.
                const int r0 = (c + 1) % 3, r1 = (c + 2) % 3, c0 = (r + 1) % 3, c1 = (r + 2) % 3;
                out[r][c] = (m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0]) / det;
            }
        return true;
    }

    float m_decode[3][256] = {};   // R, G, B byte -> linear
    float m_matrix[3][3] = {};     // linear source RGB -> linear destination RGB
    std::uint8_t m_encode[3][kFine + kCoarse] = {};  // linear destination -> byte, fine part first
};

using TransformPtr = std::shared_ptr<const SharedTransform>;

TransformPtr BuildTransform(const QByteArray& profileBytes, int direction) {
    cmsHPROFILE profile = cmsOpenProfileFromMem(profileBytes.constData(), cmsUInt32Number(profileBytes.size()));
    if (!profile) return nullptr;
    if (cmsGetColorSpace(profile) != cmsSigRgbData) {
        cmsCloseProfile(profile);
        return nullptr;
    }
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    if (!srgb) {
        cmsCloseProfile(profile);
        return nullptr;
    }
    cmsHPROFILE from = direction == kProfileToSrgb ? profile : srgb;
    cmsHPROFILE to = direction == kProfileToSrgb ? srgb : profile;
    TransformPtr transform = MatrixShaperTransform::Build(from, to);
    if (!transform) {
        cmsHTRANSFORM handle = cmsCreateTransform(from, TYPE_BGRA_8, to, TYPE_BGRA_8, INTENT_PERCEPTUAL,
                                                  cmsFLAGS_NOCACHE | cmsFLAGS_COPY_ALPHA);
        if (handle) transform = std::make_shared<const LcmsTransform>(handle);
    }
    cmsCloseProfile(profile);
    cmsCloseProfile(srgb);
    return transform;
}

// The last few transforms by profile and direction: a folder of photos usually shares one
// profile, and building a transform costs far more than applying it to a thumbnail.
TransformPtr CachedTransform(const QByteArray& profileBytes, int direction) {
    struct Entry {
        QByteArray profile;
        int direction;
        TransformPtr transform;  // null: the profile was refused
    };
    constexpr std::size_t kKeep = 8;
    static std::mutex mutex;
    static std::vector<Entry> entries;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].direction == direction && entries[i].profile == profileBytes) {
                std::rotate(entries.begin(), entries.begin() + std::ptrdiff_t(i), entries.begin() + std::ptrdiff_t(i) + 1);
                return entries.front().transform;
            }
        }
    }
    TransformPtr built = BuildTransform(profileBytes, direction);
    std::lock_guard<std::mutex> lock(mutex);
    entries.insert(entries.begin(), Entry{profileBytes, direction, built});
    if (entries.size() > kKeep) entries.pop_back();
    return built;
}

class ColorTransformSource final : public BitmapSource {
public:
    ColorTransformSource(BitmapSourcePtr input, TransformPtr transform)
        : m_input(std::move(input)), m_transform(std::move(transform)) {}

    Size GetSize() const override { return m_input->GetSize(); }
    PixelFormat GetPixelFormat() const override { return PixelFormat::BGRA32; }

    bool CopyPixels(const Rect* rect, std::size_t stride, std::size_t bufferSize, std::uint8_t* buffer) override {
        const Size size = GetSize();
        const Rect r = rect ? *rect : Rect{0, 0, size.width, size.height};
        // The input is BGRA32 too, so it checks the rectangle and buffer and fills the buffer.
        if (!m_input->CopyPixels(&r, stride, bufferSize, buffer)) return false;
        bool ok = true;
        std::mutex failMutex;
        SplitRows(r.height, std::int64_t(r.width) * 16, [&](int begin, int end) {
            std::vector<std::uint8_t> row;
            try {
                row.resize(std::size_t(r.width) * 4);
            } catch (const std::bad_alloc&) {
                std::lock_guard<std::mutex> lock(failMutex);
                ok = false;
                return;
            }
            for (int y = begin; y < end; ++y) {
                std::uint8_t* line = buffer + std::size_t(y) * stride;
                m_transform->Apply(line, row.data(), r.width);
                std::memcpy(line, row.data(), row.size());
            }
        });
        return ok;
    }

    std::shared_ptr<BitmapSource> CreateReduced(int minWidth, int minHeight) override {
        auto reduced = m_input->CreateReduced(minWidth, minHeight);
        if (!reduced) return nullptr;
        auto converted = ConvertSource(reduced, PixelFormat::BGRA32);
        if (converted->GetPixelFormat() != PixelFormat::BGRA32) return nullptr;
        return std::make_shared<ColorTransformSource>(std::move(converted), m_transform);
    }

private:
    BitmapSourcePtr m_input;  // BGRA32
    TransformPtr m_transform;
};

}  // namespace

BitmapSourcePtr TransformColors(const BitmapSourcePtr& source, const QByteArray& iccProfile, int direction) {
    if (!source || iccProfile.isEmpty()) return source;
    if (direction != kProfileToSrgb && direction != kSrgbToProfile) return source;
    if (!IsConvertibleFormat(source->GetPixelFormat())) return source;
    const Size size = source->GetSize();
    if (size.width <= 0 || size.height <= 0) return source;
    TransformPtr transform = CachedTransform(iccProfile, direction);
    if (!transform) return source;
    return std::make_shared<ColorTransformSource>(ConvertSource(source, PixelFormat::BGRA32), std::move(transform));
}

std::function<void(const std::uint8_t*, std::uint8_t*, int)> ColorRowTransform(const QByteArray& iccProfile,
                                                                               int direction) {
    if (iccProfile.isEmpty() || (direction != kProfileToSrgb && direction != kSrgbToProfile)) return {};
    TransformPtr transform = CachedTransform(iccProfile, direction);
    if (!transform) return {};
    return [transform](const std::uint8_t* in, std::uint8_t* out, int pixels) { transform->Apply(in, out, pixels); };
}

}  // namespace imaging
