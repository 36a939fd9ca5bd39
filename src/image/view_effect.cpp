#include "image/view_effect.h"

#include "app_config.h"
#include "image/effect_convolute.h"
#include "image/effect_hue_saturation.h"
#include "image/effect_lut.h"
#include "image/obj_image.h"
#include "platform/imaging/memory_bitmap.h"
#include "platform/imaging/thread_split.h"

#include <memory>
#include <new>

namespace view_effect {

bool CEffectProgress::ReportProgress(int) { return m_running && m_running->load(std::memory_order_relaxed) != 0; }

int CurrentEffect() { return CAppConfig::Instance().current_effect.load(std::memory_order_relaxed); }

namespace {

std::unique_ptr<FCImageEffect> MakeEffect(int effect) {
    switch (effect) {
        case 1: return std::unique_ptr<FCImageEffect>(new (std::nothrow) FCEffectBrightnessContrast(20, 0));
        case 2:
            return std::unique_ptr<FCImageEffect>(
                new (std::nothrow) FCEffectHueSaturation(FCEffectHueSaturation::MoreColourful()));
        case 3: return std::unique_ptr<FCImageEffect>(new (std::nothrow) FCEffectSharp());
        default: return nullptr;
    }
}

void RunOne(FCImageEffect& effect, FCObjImage& image, const std::atomic<std::int32_t>* running) {
    if (running) {
        CEffectProgress progress(running);
        image.RunEffect(effect, &progress);
    } else {
        image.RunEffect(effect, nullptr);
    }
}

// Rows y0 .. y1 - 1 of `image` as an image of their own (same pixels, same row order).
bool AttachBand(const FCObjImage& image, int y0, int y1, FCObjImage& band) {
    const int rows = y1 - y0;
    // A bottom-up band starts in memory at its bottom row.
    if (image.IsBottomUp()) return band.AttachPixels(image.Width(), rows, image.ColorBits(), image.GetBits(y1 - 1));
    return band.AttachPixels(image.Width(), -rows, image.ColorBits(), image.GetBits(y0));
}

}  // namespace

void ApplyEffect(int effect, FCObjImage& image, const std::atomic<std::int32_t>* running) {
    if (effect < 1 || effect > 3 || !image.IsValid()) return;
    // Brighter and colourful change each pixel from itself alone, so bands of rows may run on
    // several cores with the very same result; each band runs its own effect object. Sharpening
    // reads the neighbours of the whole picture and runs in one piece.
    if (effect == 3 || image.ColorBits() < 24) {
        if (std::unique_ptr<FCImageEffect> e = MakeEffect(effect)) RunOne(*e, image, running);
        return;
    }
    const std::int64_t costPerRow = std::int64_t(image.Width()) * (effect == 2 ? 40 : 1);
    imaging::SplitRows(image.Height(), costPerRow, [&](int begin, int end) {
        FCObjImage band;
        std::unique_ptr<FCImageEffect> e = MakeEffect(effect);
        if (!e || !AttachBand(image, begin, end, band)) return;
        RunOne(*e, band, running);
        band.DetachPixels();
    });
}

void ApplyCurrentEffect(FCObjImage& image, const std::atomic<std::int32_t>* running) {
    ApplyEffect(CurrentEffect(), image, running);
}

void ApplyCurrentEffectInPlace(imaging::MemoryBitmap& bitmap, const std::atomic<std::int32_t>* running) {
    const int effect = CurrentEffect();
    if (effect == 0) return;
    const imaging::Size size = bitmap.GetSize();
    if (imaging::BitsPerPixel(bitmap.GetPixelFormat()) != 32) return;
    const std::size_t stride = bitmap.Stride();
    if (size.width <= 0 || size.height <= 0 || stride != std::size_t(size.width) * 4) return;
    if (!bitmap.Data() || stride * std::size_t(size.height) != bitmap.ByteSize()) return;
    FCObjImage view;
    if (!view.AttachPixels(size.width, -size.height, 32, bitmap.Data())) return;
    ApplyEffect(effect, view, running);
    view.DetachPixels();
}

}  // namespace view_effect
