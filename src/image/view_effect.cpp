#include "image/view_effect.h"

#include "app_config.h"
#include "image/effect_convolute.h"
#include "image/effect_hue_saturation.h"
#include "image/effect_lut.h"
#include "image/obj_image.h"
#include "platform/imaging/memory_bitmap.h"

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

}  // namespace

void ApplyEffect(int effect, FCObjImage& image, const std::atomic<std::int32_t>* running) {
    std::unique_ptr<FCImageEffect> e = MakeEffect(effect);
    if (!e) return;
    if (running) {
        CEffectProgress progress(running);
        image.RunEffect(*e, &progress);
    } else {
        image.RunEffect(*e, nullptr);
    }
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
