#pragma once
// Messages between the key-frame renderer of a still picture, its tasks and the image view.
#include <cstdint>

namespace view_render {

// To the key frame, from the zoom-context task (wParam: the task): zoom frames made so far.
inline constexpr std::uint32_t WM_ZOOM_FRAMES_READY = 0x81F5;
// To the image view, posted by the key frame (wParam 0): the first fit bitmap has arrived.
inline constexpr std::uint32_t WM_FIRST_FRAME_ARRIVED = 0x81F6;
// To the image view, posted by the key frame (wParam 0): every way of making a fit bitmap has
// failed (a header that promised pixels the file does not hold), so the picture cannot be shown.
inline constexpr std::uint32_t WM_NO_FRAME_POSSIBLE = 0x81F7;
// To the key frame, from the thumbnail-cache task (wParam 0): the shared thumbnail is made.
inline constexpr std::uint32_t WM_SYSTEM_THUMBNAIL_MADE = 0x81F8;
// To the key frame, from the fit-view task (wParam: the task): a fit bitmap is ready.
inline constexpr std::uint32_t WM_FIT_BITMAP_READY = 0x81FA;
// To the key frame, from the stand-in task (wParam: the task): the cheap stand-in is made.
inline constexpr std::uint32_t WM_STAND_IN_READY = 0x81F4;

// A picture of at least this many pixels is large: scaled off the window thread.
inline constexpr long long kLargePicturePixels = 1281LL * 1281LL;
inline bool IsLargePicture(int width, int height) { return (long long)width * height >= kLargePicturePixels; }

// A thumbnail above the largest shared size is refined when the fit frame is larger still.
inline constexpr int kRefineAboveFitSide = 1280;

}  // namespace view_render
