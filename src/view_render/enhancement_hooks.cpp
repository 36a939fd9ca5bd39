#include "view_render/enhancement_hooks.h"

#include "decode/image_loader.h"
#include "image/view_effect.h"
#include "view_render/async_create_zoom_context.h"

namespace view_render {

void InstallEnhancementHooks() {
    // Frames built whole on one thread: nothing to cancel them by.
    decode::SetApplyCurrentEffectHook([](FCObjImage& image) { view_effect::ApplyCurrentEffect(image); });
    SetApplyCurrentEffectInPlaceHook([](imaging::MemoryBitmap& bitmap, const std::atomic<std::int32_t>* running) {
        view_effect::ApplyCurrentEffectInPlace(bitmap, running);
    });
}

}  // namespace view_render
