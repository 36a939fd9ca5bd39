#pragma once
// The zoom model of the image view: fitting, zoom steps and limits, zooming about a point,
// scrolling, and the back buffer each view is composed into. All sizes are device pixels.
#include <QPainter>
#include <functional>
#include <memory>

#include "view_render/buffered_view.h"
#include "view_render/pre_render.h"
#include "view_render/view_geometry.h"

class QWidget;
class CViewRender;

// The shown picture as the zoom model needs it.
struct ViewPicture {
    int width = 0;   // after the orientation transform
    int height = 0;
    bool animated = false;
    bool long_picture = false;
};

// Those who hear about the view: the title (ratio as a percentage), the zoom event, the
// pre-renderer made for each view size, and the cancellation of the picture's queued work.
struct ViewRenderHooks {
    std::function<void(float ratio)> set_zoom;
    std::function<void(float ratio, float fitRatio)> zoom_changed;
    std::function<std::unique_ptr<CPreRender>(CViewRender& view, bool animated)> make_pre_render;
    std::function<void()> cancel_image_work;
};
ViewRenderHooks& GetViewRenderHooks();

class CViewRender {
public:
    // `needsLoadingIndicator` is set when the pre-renderer has no frame yet.
    CViewRender(const ViewPicture& picture, int viewWidth, int viewHeight, QWidget* owner,
                bool* needsLoadingIndicator = nullptr);
    ~CViewRender();
    CViewRender(const CViewRender&) = delete;
    CViewRender& operator=(const CViewRender&) = delete;

    void SetViewSize(int w, int h);
    void ZoomTo(float ratio, int ax, int ay);
    void ZoomStep(int steps, int ax, int ay);
    void ToggleFit(int ax, int ay);
    void ToggleActualSize();
    void ScrollBy(int dx, int dy);
    void Render();
    // Copies the back buffer, or while the window edge is dragged stretches the last frame.
    void Paint(QPainter& target, int width, int height, bool resizing);
    // Render, then repaint the owner window at once; pre-renderers call it when a better frame arrives.
    void Refresh();

    float GetRatio() const { return m_ratio; }
    float GetFitRatio() const { return m_fitRatio; }
    float GetDoubleClickRatio() const { return m_doubleClickRatio; }
    float GetScaleX() const { return m_scaleX; }
    float GetScaleY() const { return m_scaleY; }
    int ImageWidth() const { return m_imageWidth; }
    int ImageHeight() const { return m_imageHeight; }
    const CViewGeometry& Geometry() const { return *m_geometry; }
    const view_render::CBufferedView& BackBuffer() const { return *m_buffer; }
    CPreRender* GetPreRender() const { return m_preRender.get(); }
    QWidget* Owner() const { return m_owner; }
    // How often the back buffer was composed; lets callers see that nothing was redrawn.
    int RenderCount() const { return m_renderCount; }

    // The fitted ratio of a picture in a view of w x h: never above 1.0.
    static float FitRatio(int imageWidth, int imageHeight, int w, int h);
    // Zoomed size for a ratio: the integer part, raised to 1 when below 2.
    static int ZoomedLength(int length, float ratio);

private:
    void ApplyRatio(float ratio);
    void ReportRatio(float ratio);
    void RenderClipped(const QRegion* clip);

    QWidget* m_owner;
    int m_imageWidth;
    int m_imageHeight;
    bool m_animated;
    float m_ratio = 1.0f;
    float m_scaleX = 1.0f;
    float m_scaleY = 1.0f;
    std::unique_ptr<view_render::CBufferedView> m_buffer;
    std::unique_ptr<CViewGeometry> m_geometry;
    float m_fitRatio = 1.0f;
    float m_doubleClickRatio = 2.0f;
    std::unique_ptr<CPreRender> m_preRender;
    int m_renderCount = 0;
};
