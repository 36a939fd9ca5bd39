/*
 * Builds a fresh record from the shared image state on each call, so a caller must ask again after
 * the picture changes.
 */
#include "view_render/current_view_picture.h"

#include "decode/current_image_state.h"

ViewPicture CurrentViewPicture() {
    const CCurrentImageState& state = CCurrentImageState::Instance();
    const CWICImageLoaderPtr& picture = state.GetPicture();
    ViewPicture shown;
    // Without a picture the long-image flag is not read either.
    if (!picture) return shown;
    const imaging::Size size = picture->GetDisplaySize();
    shown.width = size.width;
    shown.height = size.height;
    shown.animated = picture->IsAnimated();
    shown.long_picture = state.IsLongImage();
    return shown;
}
