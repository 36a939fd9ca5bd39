#include "platform/imaging/color_transform.h"

#include "platform/imaging/format_converter.h"
#include "platform/imaging/thread_split.h"

#include <lcms2.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace imaging {

namespace {

// One lcms2 transform, made without its one-pixel cache so that threads may share it.
class SharedTransform {
public:
    explicit SharedTransform(cmsHTRANSFORM handle) : m_handle(handle) {}
    ~SharedTransform() { cmsDeleteTransform(m_handle); }
    SharedTransform(const SharedTransform&) = delete;
    SharedTransform& operator=(const SharedTransform&) = delete;
    void Apply(const std::uint8_t* in, std::uint8_t* out, int pixels) const {
        cmsDoTransform(m_handle, in, out, cmsUInt32Number(pixels));
    }

private:
    cmsHTRANSFORM m_handle;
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
    cmsHTRANSFORM handle = cmsCreateTransform(from, TYPE_BGRA_8, to, TYPE_BGRA_8, INTENT_PERCEPTUAL,
                                              cmsFLAGS_NOCACHE | cmsFLAGS_COPY_ALPHA);
    cmsCloseProfile(profile);
    cmsCloseProfile(srgb);
    if (!handle) return nullptr;
    return std::make_shared<const SharedTransform>(handle);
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

}  // namespace imaging
