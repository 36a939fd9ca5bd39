#include "view_render/pre_render_animation.h"

#include "app_config.h"
#include "decode/current_image_state.h"
#include "image/obj_image.h"
#include "platform/imaging/flip_rotator.h"
#include "view_render/async_task_queue.h"
#include "view_render/system_cache.h"
#include "view_render/view_render.h"

#include <QAbstractEventDispatcher>
#include <QBasicTimer>
#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <QTimerEvent>

// A window timer: while it runs, each period sends (MSG_TIMER, id) to its window. Setting it
// again restarts the period; a window that is gone simply gets nothing.
class CPreRenderAnimation::FrameTimer : public QObject {
public:
    FrameTimer(FCWindowHandle window, FCMsgParam id) : m_window(window), m_id(id) {}

    bool Set(int milliseconds) {
        // Without an event loop on this thread there is no timer to be had.
        if (milliseconds <= 0 || !QAbstractEventDispatcher::instance(QThread::currentThread())) return false;
        m_timer.start(milliseconds, Qt::PreciseTimer, this);
        m_period = milliseconds;
        return true;
    }
    int Period() const { return m_timer.isActive() ? m_period : 0; }

protected:
    void timerEvent(QTimerEvent* e) override {
        if (e->timerId() != m_timer.timerId()) return QObject::timerEvent(e);
        FCMessageWindow::SendMessage(m_window, CPreRenderAnimation::MSG_TIMER, m_id, 0);
    }

private:
    FCWindowHandle m_window;
    FCMsgParam m_id;
    QBasicTimer m_timer;
    int m_period = 0;
};

namespace {

AnimationSource CurrentPictureAnimation() {
    CCurrentImageState& state = CCurrentImageState::Instance();
    AnimationSource source;
    if (const CWICImageLoaderPtr& picture = state.GetPicture()) {
        // The lazy source itself (not colour managed), turned upright: no full-size copy
        // before the one the pre-renderer keeps.
        if (picture->source())
            source.first_frame = imaging::FlipRotateSource(picture->source(), picture->GetTransform());
    }
    source.path = state.GetPath();
    source.queue = &state.GetQueue();
    source.start_preload = [] { CSystemCache::Instance().Start(); };
    return source;
}

}  // namespace

CPreRenderAnimation::CPreRenderAnimation(CViewRender* view) : CPreRenderAnimation(view, CurrentPictureAnimation()) {}

CPreRenderAnimation::CPreRenderAnimation(CViewRender* view, const AnimationSource& source) : m_view(view) {
    Create();
    m_timer = std::make_unique<FrameTimer>(GetSafeHwnd(), TIMER_ID);

    // The first frame, shown still until all frames are there.
    auto first = std::make_shared<FCObjImage>();
    if (FCObjImage::FromWicSource(source.first_frame, *first, imaging::PixelFormat::PBGRA32))
        m_frames.push_back({std::move(first), 0});

    if (source.queue) {
        auto task = std::make_shared<CAsyncLoadAnimation>(GetSafeHwnd(), source.path,
                                                          CAppConfig::Instance().canvas_back_color);
        m_loadTask = task;
        source.queue->AddTask(CAsyncTaskPtr(std::move(task)));
    }
    if (source.start_preload) source.start_preload();
}

CPreRenderAnimation::~CPreRenderAnimation() {
    m_timer.reset();
    Destroy();
    // The task would notice the window is gone after its next frame; this stops it sooner.
    if (CAsyncTaskPtr task = m_loadTask.lock()) task->Cancel();
}

const FCObjImage* CPreRenderAnimation::GetFrameBitmap(bool) {
    return m_frames.empty() ? nullptr : m_frames.front().picture.get();
}

void CPreRenderAnimation::Draw(QPainter& target, int left, int top, int right, int bottom) {
    if (m_frames.empty() || !m_frames.front().picture) return;
    m_frames.front().picture->DrawTo(target, left, top, right, bottom);
}

FCMsgResult CPreRenderAnimation::OnMessage(std::uint32_t message, FCMsgParam wParam, FCMsgParam lParam) {
    if (message == MSG_FRAMES_LOADED) {
        if (const auto* task = reinterpret_cast<const CAsyncLoadAnimation*>(wParam)) OnFramesLoaded(*task);
        return 0;
    }
    if (message == MSG_TIMER && wParam == TIMER_ID) {
        Tick();
        return 0;
    }
    return FCMessageWindow::OnMessage(message, wParam, lParam);
}

void CPreRenderAnimation::OnFramesLoaded(const CAsyncLoadAnimation& task) {
    if (task.Frames().empty()) return;  // a still picture after all: keep the first frame
    m_frames = task.Frames();            // shared pictures, same order
    SetTimer(FirstInterval(m_frames.front().delay));
}

void CPreRenderAnimation::Tick() {
    if (m_frames.empty()) return;
    const std::int32_t previous = m_frames.front().delay;
    m_frames.push_back(std::move(m_frames.front()));
    m_frames.pop_front();
    // Only a change of delay re-arms the timer, so a run of equal delays keeps the period
    // (and the phase) it started with. Re-armed before the redraw, so the frame's time on
    // screen does not grow by the time the redraw takes.
    const std::int32_t delay = m_frames.front().delay;
    if (delay != previous) SetTimer(delay);
    if (m_view) m_view->Refresh();
}

void CPreRenderAnimation::SetTimer(int milliseconds) {
    // A timer that cannot be had leaves the frame shown now on screen.
    if (m_timer) m_timer->Set(milliseconds);
}

int CPreRenderAnimation::TimerPeriod() const { return m_timer ? m_timer->Period() : 0; }
