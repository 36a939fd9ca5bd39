#pragma once
// Prepares the zoom frames of a picture: at 2x and 4x the fit ratio (only when below 1.0) and
// at full size. Each finished frame is reported to the key frame at once, the worker waiting
// while the window thread takes the frame pointers.
#include "decode/image_loader.h"
#include "platform/imaging/memory_bitmap.h"
#include "view_render/async_task.h"
#include "view_render/zoom_key_frame.h"

#include <atomic>
#include <cstdint>
#include <functional>

class CAsyncCreateZoomContext : public CAsyncTask {
public:
    // width, height: the picture as shown (after its orientation transform).
    CAsyncCreateZoomContext(CWICImageLoaderPtr picture, FCWindowHandle target, float fitRatio, int width, int height);

    // On a queue's worker the frames are reported as they are made (WM_ZOOM_FRAMES_READY,
    // forwarded through the queue's window); run directly on the window thread, they are only
    // stored, for the caller to take.
    void Execute() override;
    void OnComplete() override;

    const CZoomKeyFramePtr& Frame2x() const { return m_frame2x; }
    const CZoomKeyFramePtr& Frame4x() const { return m_frame4x; }
    const CZoomKeyFramePtr& FullFrame() const { return m_fullFrame; }
    float GetCurrentRatio() const { return m_currentRatio; }

    // A frame of `source` (straight BGRA) at ratio q of a picture of width x height: the zoomed
    // size is the integer part of the product, at least 1. Null when it cannot be made.
    static CZoomKeyFramePtr MakeFrame(const imaging::MemoryBitmapPtr& source, int width, int height, float q);

private:
    // False when the key frame is gone or the task was cancelled: stop making frames.
    bool Report();

    CWICImageLoaderPtr m_picture;
    FCWindowHandle m_target;
    float m_fitRatio;
    // Read from the settings on the window thread when the task is made, never by the worker.
    bool m_colorManaged;
    int m_width;
    int m_height;
    float m_currentRatio = 1.0f;
    float m_scaleX = 1.0f;
    float m_scaleY = 1.0f;
    CZoomKeyFramePtr m_frame2x;
    CZoomKeyFramePtr m_frame4x;
    CZoomKeyFramePtr m_fullFrame;
};

namespace view_render {

// The enhancement chosen on the toolbar, applied in place to the full-size picture (straight
// BGRA) before the zoom frames are made; it should stop early once `running` (the task's flag)
// turns 0. While none is set the frames show the picture as it is.
using ApplyCurrentEffectInPlaceHook =
    std::function<void(imaging::MemoryBitmap& bitmap, const std::atomic<std::int32_t>* running)>;
void SetApplyCurrentEffectInPlaceHook(ApplyCurrentEffectInPlaceHook hook);

}  // namespace view_render
