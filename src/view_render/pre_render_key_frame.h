#pragma once
// The pre-renderer of a still picture. The fit frame is made at once for a small picture; a
// large one shows the shared thumbnail (or a cheap stand-in made on a worker) first and is
// scaled on the picture's task queue. Above
// the fit ratio, zoom frames at 2x and 4x the fit ratio and at full size are prepared on the
// same queue and the smallest one detailed enough is drawn. Window thread only.
#include "image/obj_image.h"
#include "view_render/message_window.h"
#include "view_render/pre_render.h"
#include "view_render/zoom_key_frame.h"

#include <functional>
#include <memory>

class CViewRender;
class CAsyncTask;

class CPreRenderKeyFrame : public CPreRender, public FCMessageWindow {
public:
    // `viewWindow` hears WM_FIRST_FRAME_ARRIVED when the first fit bitmap arrives, and
    // WM_NO_FRAME_POSSIBLE when none can be made (0: nobody).
    CPreRenderKeyFrame(CViewRender& view, FCWindowHandle viewWindow);
    ~CPreRenderKeyFrame() override;

    const FCObjImage* GetFrameBitmap(bool completeOnly) override;
    void Draw(QPainter& target, int left, int top, int right, int bottom) override;
    FCMsgResult OnMessage(std::uint32_t message, FCMsgParam wParam, FCMsgParam lParam) override;

    // The zoom frames as a zoom-context task reports them; empty ones replace present ones.
    void TakeZoomFrames(const CZoomKeyFramePtr& frame2x, const CZoomKeyFramePtr& frame4x,
                        const CZoomKeyFramePtr& fullFrame);

    bool IsFitComplete() const { return m_fitComplete; }
    bool IsZoomContextStarted() const { return m_zoomContextStarted; }
    float GetFitRatio() const { return m_fitRatio; }
    int GetFitWidth() const { return m_fitWidth; }
    int GetFitHeight() const { return m_fitHeight; }
    const CZoomKeyFramePtr& Frame2x() const { return m_frame2x; }
    const CZoomKeyFramePtr& Frame4x() const { return m_frame4x; }
    const CZoomKeyFramePtr& FullFrame() const { return m_fullFrame; }
    // The task this key frame last put on the picture's queue.
    std::weak_ptr<CAsyncTask> LastQueuedTask() const { return m_lastTask; }
    // The stand-in task this key frame put on the stand-in queue (expired when none).
    std::weak_ptr<CAsyncTask> StandInTask() const { return m_standInTask; }

private:
    void StartFitFrame(int w, int h);
    void StartZoomContext();
    void QueueFitView(int pass);
    // Has the cheap stand-in made on a worker; it is shown when it arrives before any fit bitmap.
    void QueueStandIn();
    void SetFitBitmap(FCObjImage&& bitmap);
    // Tells the view when the fit work is done and produced nothing to draw.
    void ReportIfNothingToShow();

    CViewRender& m_view;
    bool m_zoomContextStarted = false;
    CFitViewFrame m_fitFrame;
    bool m_fitComplete = false;
    float m_fitRatio;
    int m_fitWidth;
    int m_fitHeight;
    FCWindowHandle m_viewWindow;
    CZoomKeyFramePtr m_frame2x;
    CZoomKeyFramePtr m_frame4x;
    CZoomKeyFramePtr m_fullFrame;
    std::weak_ptr<CAsyncTask> m_lastTask;
    std::weak_ptr<CAsyncTask> m_standInTask;
};

// Makes CViewRender build key-frame renderers, and lets it cancel the current picture's queued
// work. `viewWindowOf` names the message window of a view's image window (may be empty).
// Animated pictures get the key-frame renderer too (their first frame as a still) until the
// animation renderer exists.
void InstallPreRenderers(std::function<FCWindowHandle(CViewRender& view)> viewWindowOf);
