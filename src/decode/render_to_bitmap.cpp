// Turning a decoded picture or a shell thumbnail into the opaque frame the view draws.
#include "decode/image_loader.h"

#include "app_config.h"
#include "image/obj_image.h"
#include "platform/imaging/flip_rotator.h"
#include "platform/imaging/format_converter.h"
#include "platform/imaging/memory_bitmap.h"
#include "platform/imaging/scaler.h"

#include <QImage>

#include <mutex>
#include <new>

using imaging::BitmapSourcePtr;
using imaging::PixelFormat;

namespace {

// Guards g_applyCurrentEffect, which may be replaced while other threads finish frames.
std::mutex g_hookMutex;
decode::ApplyEffectHook g_applyCurrentEffect;

// A QImage in Format_ARGB32 or Format_RGB32 read as BGRA32 without copying it.
class QImageSource final : public imaging::BitmapSource {
public:
    // The image must already be in one of the two 32-bit formats; nothing is converted here.
    explicit QImageSource(QImage image) : m_image(std::move(image)) {}
    imaging::Size GetSize() const override { return {m_image.width(), m_image.height()}; }
    PixelFormat GetPixelFormat() const override { return PixelFormat::BGRA32; }
    bool CopyPixels(const imaging::Rect* rect, std::size_t stride, std::size_t bufferSize,
                    std::uint8_t* buffer) override {
        // constBits, unlike bits, never makes a shared QImage detach and copy its pixels. 32 is
        // the bits per pixel.
        return imaging::CopyRectFromRows(m_image.constBits(), std::size_t(m_image.bytesPerLine()), GetSize(), 32,
                                         rect, stride, bufferSize, buffer);
    }

private:
    QImage m_image;
};

// Premultiplied pixels over an opaque colour, in place: c + bg * (255 - a) / 255, rounded.
void ComposeOver(FCObjImage& image, const QColor& canvas) {
    // Only 32-bit pixels have the alpha byte read below; an image of another depth is left as it
    // is.
    if (image.ColorBits() != 32) return;
    // In the order the bytes lie in memory: blue first.
    const int bg[3] = {canvas.blue(), canvas.green(), canvas.red()};
    for (int y = 0; y < image.Height(); ++y) {
        std::uint8_t* p = image.GetBits(y);
        for (int x = 0; x < image.Width(); ++x, p += 4) {
            const int rest = 255 - p[3];
            if (rest == 0) continue;
            for (int c = 0; c < 3; ++c) {
                // With alpha 128, a channel of 64 and a canvas of 255, rest is 127 and v is 64 +
                // 127 = 191. A channel greater than its alpha can pass 255: 200 at alpha 100 gives
                // 355, so the sum is capped instead of wrapping round.
                const int v = p[c] + (bg[c] * rest + 127) / 255;
                p[c] = std::uint8_t(v > 255 ? 255 : v);
            }
            p[3] = 255;
        }
    }
}

}  // namespace

namespace decode {

void SetApplyCurrentEffectHook(ApplyEffectHook hook) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_applyCurrentEffect = std::move(hook);
}

bool FinishFrame(FCObjImage& image) {
    if (!image.IsValid()) return false;
    // The hook is copied under the lock and called outside it, so a slow enhancement does not hold
    // up other threads and a hook may itself set another without deadlock.
    ApplyEffectHook hook;
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        hook = g_applyCurrentEffect;
    }
    // Runs before composing, so the enhancement sees the picture's alpha and does not alter the
    // canvas colour.
    if (hook) hook(image);
    ComposeOver(image, CAppConfig::Instance().canvas_back_color);
    return true;
}

bool ThumbnailToBitmap(const QImage& thumbnail, int width, int height, FCObjImage& bitmap, int transform,
                       const QByteArray& profile) {
    // Thumbnails from the cache are already upright: the transform is not applied again.
    (void)transform;
    if (thumbnail.isNull() || width <= 0 || height <= 0) return false;
    // ARGB32 holds straight alpha, as BGRA32 does; premultiplying is left to FromWicSource.
    const QImage::Format format = thumbnail.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    BitmapSourcePtr s = std::make_shared<QImageSource>(thumbnail.convertToFormat(format));
    // Scaled before the colours are managed, so only pixels of the final size need converting.
    s = imaging::ScaleSource(s, width, height, imaging::InterpolationMode::Linear);
    if (!profile.isEmpty()) s = ManageColors(s, profile, 1);
    // Built apart and moved into `bitmap` last, which keeps the caller's frame intact on failure.
    FCObjImage image;
    if (!FCObjImage::FromWicSource(s, image, PixelFormat::PBGRA32)) return false;
    FinishFrame(image);
    bitmap = std::move(image);
    return true;
}

}  // namespace decode

bool CWICImageLoader::RenderToBitmap(int width, int height, FCObjImage& bitmap) const {
    // A null m_source is turned away by the check in RenderLikeToBitmap.
    return RenderLikeToBitmap(m_source, imaging::InterpolationMode::Fant, width, height, bitmap);
}

bool CWICImageLoader::RenderLikeToBitmap(const imaging::BitmapSourcePtr& source, imaging::InterpolationMode mode,
                                         int width, int height, FCObjImage& bitmap) const {
    if (!source || width <= 0 || height <= 0) return false;
    const int t = GetTransform();
    const bool quarter = t & imaging::kTransformRotate90;
    // Scale the stored picture so that the turned result is width x height.
    BitmapSourcePtr s;
    try {
        // A quarter turn exchanges the sides, so they are exchanged here beforehand. For
        // orientation 6 and a wanted 600 x 800, the stored picture is scaled to 800 x 600 and
        // FlipRotateSource then makes it 600 x 800.
        s = decode::ScaleToBgra(source, quarter ? height : width, quarter ? width : height, mode);
        if (!m_colorContext.isEmpty() && !CAppConfig::Instance().ignore_embedded_icc)
            s = decode::ManageColors(s, m_colorContext, 0);
        if (t != 0) s = imaging::FlipRotateSource(s, t);
    } catch (const std::bad_alloc&) {
        // Running out of memory counts as no pixels; other exceptions pass on to the caller.
        return false;
    }
    FCObjImage image;
    if (!FCObjImage::FromWicSource(s, image, PixelFormat::PBGRA32)) return false;
    try {
        decode::FinishFrame(image);  // the enhancement may need memory of its own
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Reached only with a finished frame; until here `bitmap` has not been touched.
    bitmap = std::move(image);
    return true;
}
