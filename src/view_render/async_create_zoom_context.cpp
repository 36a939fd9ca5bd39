/*
 * Turns one full-size bitmap into up to three zoom frames, smallest first. Execute fetches the
 * bitmap, runs the effect hook on it in place, then scales it through MakeFrame for the reduced
 * ratios. Report follows each reduced frame and decides whether the work goes on. The bitmap
 * itself becomes the last frame, which OnComplete announces. The hook is shared by the tasks and
 * guarded by a mutex.
 */
#include "view_render/async_create_zoom_context.h"

#include "app_config.h"
#include "platform/imaging/format_converter.h"
#include "platform/imaging/scaler.h"
#include "view_render/async_task_queue.h"
#include "view_render/key_frame_messages.h"

#include <algorithm>
#include <mutex>

namespace {

std::mutex g_effectMutex;
view_render::ApplyCurrentEffectInPlaceHook g_applyEffectInPlace;

// Truncates, then keeps the result in 1..2147483520, the largest float below 2^31, since
// converting a larger one to int is undefined. 1001 at 0.25 gives 250; 3 at 0.2 gives 0, raised to
// 1.
int ZoomedLength(int length, float q) {
    const float zoomed = float(length) * q;
    const int value = zoomed >= 2147483520.0f ? 2147483520 : int(zoomed);
    return std::max(value, 1);
}

// Straight alpha -> premultiplied, in place; opaque pixels (nearly all of a photo) stay as they are.
void PremultiplyInPlace(imaging::MemoryBitmap& bitmap) {
    const imaging::Size s = bitmap.GetSize();
    for (int y = 0; y < s.height; ++y) {
        std::uint8_t* p = bitmap.Row(y);
        for (int x = 0; x < s.width; ++x, p += 4) {
            const std::uint8_t a = p[3];
            if (a == 255) continue;
            p[0] = imaging::Premultiply(p[0], a);
            p[1] = imaging::Premultiply(p[1], a);
            p[2] = imaging::Premultiply(p[2], a);
        }
    }
}

}  // namespace

namespace view_render {

void SetApplyCurrentEffectInPlaceHook(ApplyCurrentEffectInPlaceHook hook) {
    std::lock_guard<std::mutex> lock(g_effectMutex);
    g_applyEffectInPlace = std::move(hook);
}

}  // namespace view_render

CAsyncCreateZoomContext::CAsyncCreateZoomContext(CWICImageLoaderPtr picture, FCWindowHandle target, float fitRatio,
                                                 int width, int height)
    : m_picture(std::move(picture)),
      m_target(target),
      m_fitRatio(fitRatio),
      m_colorManaged(!CAppConfig::Instance().ignore_embedded_icc),
      m_width(width),
      m_height(height) {}

CZoomKeyFramePtr CAsyncCreateZoomContext::MakeFrame(const imaging::MemoryBitmapPtr& source, int width, int height,
                                                    float q) {
    if (!source) return nullptr;
    const int zw = ZoomedLength(width, q), zh = ZoomedLength(height, q);
    imaging::BitmapSourcePtr scaled = imaging::ScaleSource(source, zw, zh, imaging::InterpolationMode::Fant);
    if (!(scaled->GetSize() == imaging::Size{zw, zh})) return nullptr;
    imaging::MemoryBitmapPtr pixels =
        imaging::MemoryBitmap::CreateFromSource(imaging::ConvertSource(scaled, imaging::PixelFormat::PBGRA32));
    if (!pixels || pixels->GetPixelFormat() != imaging::PixelFormat::PBGRA32) return nullptr;
    return CZoomKeyFrame::FromBitmap(q, pixels);
}

// Without an owner window (Execute called directly) nothing is sent, and only the go-on test
// remains.
bool CAsyncCreateZoomContext::Report() {
    if (const FCWindowHandle queue = GetOwnerWindow()) {
        CAsyncTaskQueue::ForwardSend(queue, {m_target, view_render::WM_ZOOM_FRAMES_READY,
                                             reinterpret_cast<FCMsgParam>(this), 0});
    }
    return IsKeepRunning() && FCMessageWindow::IsWindow(m_target);
}

void CAsyncCreateZoomContext::Execute() {
    if (!m_picture) return;
    imaging::MemoryBitmapPtr full = m_picture->GetFullBitmap(m_colorManaged);
    if (full) {
        view_render::ApplyCurrentEffectInPlaceHook effect;
        {
            // Copied under the lock and called outside it, so a slow effect never blocks the
            // setter.
            std::lock_guard<std::mutex> lock(g_effectMutex);
            effect = g_applyEffectInPlace;
        }
        if (effect) effect(*full, KeepRunningFlag());
    }
    if (!full || !IsKeepRunning() || !FCMessageWindow::IsWindow(m_target)) return;
    const imaging::Size size = full->GetSize();
    // The real bitmap size replaces the one given to the constructor.
    m_width = size.width;
    m_height = size.height;

    auto makeAt = [&](float q) {
        m_currentRatio = q;
        // The scale comes from the truncated length, so it can differ slightly from q: 250 / 1001
        // is 0.24975, not 0.25.
        m_scaleX = float(ZoomedLength(m_width, q)) / float(m_width);
        m_scaleY = float(ZoomedLength(m_height, q)) / float(m_height);
        return MakeFrame(full, m_width, m_height, q);
    };
    // A fit ratio of 0.2 gives frames at 0.4 and 0.8, 0.3 only one at 0.6, and 0.5 or more none. A
    // failed 2x frame also rules out the 4x one.
    if (2.0f * m_fitRatio < 1.0f) {
        m_frame2x = makeAt(2.0f * m_fitRatio);
        if (!Report()) return;
    }
    if (m_frame2x && 4.0f * m_fitRatio < 1.0f) {
        m_frame4x = makeAt(4.0f * m_fitRatio);
        if (!Report()) return;
    }
    // The full frame draws straight from the full bitmap, premultiplied where it is not opaque.
    m_currentRatio = 1.0f;
    m_scaleX = m_scaleY = 1.0f;
    // Must come after the scaled frames, which are made from the same bitmap and expect straight
    // alpha.
    PremultiplyInPlace(*full);
    m_fullFrame = CZoomKeyFrame::FromBitmap(1.0f, full);
}

// Sent whatever Execute managed to make, so the receiver must accept null frames.
void CAsyncCreateZoomContext::OnComplete() {
    if (FCMessageWindow::IsWindow(m_target))
        FCMessageWindow::SendMessage(m_target, view_render::WM_ZOOM_FRAMES_READY, reinterpret_cast<FCMsgParam>(this), 0);
}
