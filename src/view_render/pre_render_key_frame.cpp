#include "view_render/pre_render_key_frame.h"

#include "app_config.h"
#include "decode/current_image_state.h"
#include "view_render/async_create_fit_view.h"
#include "view_render/async_create_stand_in.h"
#include "view_render/async_create_zoom_context.h"
#include "view_render/async_task_queue.h"
#include "view_render/key_frame_messages.h"
#include "view_render/pre_render_animation.h"
#include "view_render/system_cache.h"
#include "view_render/view_render.h"

#include <new>

using view_render::FrameSlot;

CPreRenderKeyFrame::CPreRenderKeyFrame(CViewRender& view, FCWindowHandle viewWindow)
    : m_view(view),
      m_fitRatio(view.GetRatio()),
      m_fitWidth(view.Geometry().zoomed_width),
      m_fitHeight(view.Geometry().zoomed_height),
      m_viewWindow(viewWindow) {
    m_fitFrame.SetRatio(m_fitRatio);
    // The message window must exist before StartFitFrame, which hands its handle to the tasks that
    // report back.
    Create();
    StartFitFrame(m_fitWidth, m_fitHeight);
}

CPreRenderKeyFrame::~CPreRenderKeyFrame() {
    // Results still on their way find no window and stay with their tasks, which free them.
    Destroy();
}

// A provisional bitmap is returned too unless `completeOnly` is set. Null can also come back after
// completion, when no bitmap could be made.
const FCObjImage* CPreRenderKeyFrame::GetFrameBitmap(bool completeOnly) {
    if (completeOnly && !m_fitComplete) return nullptr;
    return m_fitFrame.HasFitBitmap() ? &m_fitFrame.FitBitmap() : nullptr;
}

void CPreRenderKeyFrame::SetFitBitmap(FCObjImage&& bitmap) {
    // An invalid bitmap is dropped, so a failed later pass leaves the earlier picture on screen.
    if (!bitmap.IsValid()) return;
    // Tested before the bitmap is stored, because storing it would hide that this is the first
    // one. Later, better bitmaps do not send the message again.
    if (!m_fitFrame.HasFitBitmap() && m_viewWindow)
        FCMessageWindow::PostMessage(m_viewWindow, view_render::WM_FIRST_FRAME_ARRIVED, 0, 0);
    m_fitFrame.SetFitBitmap(std::move(bitmap));
}

void CPreRenderKeyFrame::ReportIfNothingToShow() {
    // Posted, not sent: the view may be in the middle of making this key frame.
    if (m_fitComplete && !m_fitFrame.HasFitBitmap() && m_viewWindow)
        FCMessageWindow::PostMessage(m_viewWindow, view_render::WM_NO_FRAME_POSSIBLE, 0, 0);
}

void CPreRenderKeyFrame::StartFitFrame(int w, int h) {
    CCurrentImageState& state = CCurrentImageState::Instance();
    CSystemCache& cache = CSystemCache::Instance();
    if (!view_render::IsLargePicture(m_view.ImageWidth(), m_view.ImageHeight())) {
        FCObjImage bitmap;
        if (const CWICImageLoaderPtr& picture = state.GetPicture(); picture && picture->RenderToBitmap(w, h, bitmap))
            SetFitBitmap(std::move(bitmap));
        m_fitComplete = true;
        ReportIfNothingToShow();
        cache.Start();
        return;
    }
    FCObjImage thumbnail;
    if (cache.TryThumbnail(w, h, thumbnail, false)) {
        SetFitBitmap(std::move(thumbnail));
        m_fitComplete = true;
        cache.Start();
        return;
    }
    if (!cache.AttachWaiter(GetSafeHwnd())) QueueFitView(0);
    // A smaller cached thumbnail is shown at once; anything that needs the file itself is made
    // on a worker, beside the fit frame, and shown only if it comes first.
    if (thumbnail.IsValid()) {
        SetFitBitmap(std::move(thumbnail));
        return;
    }
    QueueStandIn();
}

namespace {

// The turn and the profile the fit frame and its stand-in are made with.
struct FrameLook {
    int transform = 0;
    QByteArray profile;
};

FrameLook LookOf(const CWICImageLoaderPtr& picture) {
    if (!picture) return {};
    return {picture->GetTransform(),
            CAppConfig::Instance().ignore_embedded_icc ? picture->color_context() : QByteArray()};
}

}  // namespace

void CPreRenderKeyFrame::QueueFitView(int pass) {
    CCurrentImageState& state = CCurrentImageState::Instance();
    const CWICImageLoaderPtr& picture = state.GetPicture();
    FrameLook look = LookOf(picture);
    auto task = std::make_shared<CAsyncCreateFitView>(picture, state.GetPath(), GetSafeHwnd(), m_fitWidth, m_fitHeight,
                                                      pass, state.IsInMemory(), look.transform, std::move(look.profile));
    m_lastTask = task;
    state.GetQueue().AddTask(std::move(task));
}

void CPreRenderKeyFrame::QueueStandIn() {
    CCurrentImageState& state = CCurrentImageState::Instance();
    // The replacement pixels of an in-memory source were already scaled by the cache lookup.
    if (state.IsInMemory()) return;
    FrameLook look = LookOf(state.GetPicture());
    auto task = std::make_shared<CAsyncCreateStandIn>(state.GetPath(), state.GetPicture(), GetSafeHwnd(), m_fitWidth,
                                                      m_fitHeight, look.transform, std::move(look.profile));
    m_standInTask = task;
    state.GetStandInQueue().AddTask(std::move(task));
}

void CPreRenderKeyFrame::StartZoomContext() {
    // hardware_zoom chose between a hardware and a software drawing device; painting here is
    // always the same software path, so the setting has no visible effect.
    CCurrentImageState& state = CCurrentImageState::Instance();
    auto task = std::make_shared<CAsyncCreateZoomContext>(state.GetPicture(), GetSafeHwnd(), m_fitRatio,
                                                          m_view.ImageWidth(), m_view.ImageHeight());
    // For a large picture the frames arrive later with WM_ZOOM_FRAMES_READY. A small one is
    // handled on this thread, so the Draw that asked for the frames can already use them.
    if (view_render::IsLargePicture(m_view.ImageWidth(), m_view.ImageHeight())) {
        m_lastTask = task;
        state.GetQueue().AddTask(std::move(task));
        return;
    }
    try {
        task->Execute();
    } catch (const std::bad_alloc&) {
        return;  // no zoom frames: the fit frame stays stretched
    }
    TakeZoomFrames(task->Frame2x(), task->Frame4x(), task->FullFrame());
}

void CPreRenderKeyFrame::TakeZoomFrames(const CZoomKeyFramePtr& frame2x, const CZoomKeyFramePtr& frame4x,
                                        const CZoomKeyFramePtr& fullFrame) {
    m_frame2x = frame2x;
    m_frame4x = frame4x;
    m_fullFrame = fullFrame;
}

void CPreRenderKeyFrame::Draw(QPainter& target, int left, int top, int right, int bottom) {
    const float ratio = m_view.GetRatio();
    // At or below the fit ratio no zoom frame is needed, so viewing at fit size never starts the
    // zoom work.
    if (ratio <= m_fitRatio) {
        // The fit bitmap is already the size drawn: a plain copy.
        if (m_fitFrame.HasFitBitmap()) m_fitFrame.FitBitmap().DrawTo(target, left, top, right, bottom);
        return;
    }
    if (!m_zoomContextStarted) {
        // Set before the work starts and never cleared, so a failed attempt is not repeated on
        // every paint.
        m_zoomContextStarted = true;
        StartZoomContext();
    }
    // A frame that is not there yet counts as ratio 0 when the order is chosen.
    const float ratio2x = m_frame2x ? m_frame2x->GetRatio() : 0.0f;
    const float ratio4x = m_frame4x ? m_frame4x->GetRatio() : 0.0f;
    // The slots are tried in the order given. One that is empty, or whose Draw returns false,
    // passes the turn to the next.
    for (FrameSlot slot : view_render::ChooseFrames(ratio, ratio2x, ratio4x)) {
        CZoomKeyFrame* frame = nullptr;
        switch (slot) {
        case FrameSlot::Full: frame = m_fullFrame.get(); break;
        case FrameSlot::X4: frame = m_frame4x.get(); break;
        case FrameSlot::X2: frame = m_frame2x.get(); break;
        case FrameSlot::Fit: frame = &m_fitFrame; break;
        }
        // Until a zoom frame is ready the fit frame is stretched, never nothing drawn.
        if (frame && frame->Draw(target, left, top, right, bottom)) return;
    }
}

FCMsgResult CPreRenderKeyFrame::OnMessage(std::uint32_t message, FCMsgParam wParam, FCMsgParam lParam) {
    CSystemCache& cache = CSystemCache::Instance();
    switch (message) {
    case view_render::WM_ZOOM_FRAMES_READY: {
        const auto* task = reinterpret_cast<const CAsyncCreateZoomContext*>(wParam);
        if (task) TakeZoomFrames(task->Frame2x(), task->Frame4x(), task->FullFrame());
        break;
    }
    case view_render::WM_SYSTEM_THUMBNAIL_MADE: {
        FCObjImage thumbnail;
        // Only what is cached now: nothing is decoded on this thread.
        if (cache.TryThumbnail(m_fitWidth, m_fitHeight, thumbnail, false)) {
            SetFitBitmap(std::move(thumbnail));
            m_fitComplete = true;
        } else {
            SetFitBitmap(std::move(thumbnail));
            QueueFitView(1);
        }
        cache.Start();
        break;
    }
    case view_render::WM_STAND_IN_READY: {
        auto* task = reinterpret_cast<CAsyncCreateStandIn*>(wParam);
        // Only in place of nothing: a stand-in later than any fit bitmap, or than the news that
        // none can be made, is dropped.
        if (!task || m_fitComplete || m_fitFrame.HasFitBitmap()) return 1;
        SetFitBitmap(task->TakeResult());
        break;
    }
    case view_render::WM_FIT_BITMAP_READY: {
        auto* task = reinterpret_cast<CAsyncCreateFitView*>(wParam);
        if (!task) break;
        SetFitBitmap(task->TakeResult());
        if (task->NeedsRefinement()) {
            QueueFitView(1);
        } else {
            m_fitComplete = true;
            ReportIfNothingToShow();
        }
        cache.Start();
        break;
    }
    default: return FCMessageWindow::OnMessage(message, wParam, lParam);
    }
    m_view.Refresh();
    return 1;
}

void InstallPreRenderers(std::function<FCWindowHandle(CViewRender& view)> viewWindowOf) {
    ViewRenderHooks& hooks = GetViewRenderHooks();
    hooks.make_pre_render = [viewWindowOf](CViewRender& view, bool animated) -> std::unique_ptr<CPreRender> {
        if (animated) return std::make_unique<CPreRenderAnimation>(&view);
        return std::make_unique<CPreRenderKeyFrame>(view, viewWindowOf ? viewWindowOf(view) : 0);
    };
    hooks.cancel_image_work = [] {
        CCurrentImageState& state = CCurrentImageState::Instance();
        state.GetQueue().CancelAll();
        state.GetStandInQueue().CancelAll();
    };
}
