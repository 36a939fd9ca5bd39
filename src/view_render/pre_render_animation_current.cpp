// The animation pre-renderer of the current picture, and its place in the view's hooks. Kept
// apart from the player so that the player links without the decoding library.
#include "view_render/pre_render_animation.h"

#include "decode/current_image_state.h"
#include "platform/imaging/flip_rotator.h"
#include "view_render/view_render.h"

namespace {

AnimationSource CurrentPictureAnimation() {
    CCurrentImageState& state = CCurrentImageState::Instance();
    AnimationSource source;
    if (const CWICImageLoaderPtr& picture = state.GetPicture()) {
        // The lazy source itself (not colour managed), turned upright: no full-size copy
        // before the one the pre-renderer keeps.
        if (picture->source()) source.first_frame = imaging::FlipRotateSource(picture->source(), picture->GetTransform());
    }
    source.path = state.GetPath();
    source.queue = &state.GetQueue();
    return source;
}

}  // namespace

CPreRenderAnimation::CPreRenderAnimation(CViewRender* view) : CPreRenderAnimation(view, CurrentPictureAnimation()) {}

void InstallAnimationPreRenderer() {
    ViewRenderHooks& hooks = GetViewRenderHooks();
    auto still = hooks.make_pre_render;
    hooks.make_pre_render = [still](CViewRender& view, bool animated) -> std::unique_ptr<CPreRender> {
        if (animated) return std::make_unique<CPreRenderAnimation>(&view);
        return still ? still(view, animated) : nullptr;
    };
}
