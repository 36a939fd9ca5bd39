/*
 * Keeps the ratio, geometry and back buffer of one picture view in step. SetViewSize builds a
 * buffer, geometry and pre-renderer for a new size and starts at the fitted ratio. ZoomStep and
 * the two toggles go through ZoomTo, which composes the buffer again when the zoomed size changes.
 * ScrollBy shifts the buffer and draws just the strips that come into view, and Paint copies the
 * buffer to its target.
 */
#include "view_render/view_render.h"

#include <QWidget>
#include <algorithm>

#include "app_config.h"
#include "image/obj_image.h"
#include "log/my_log.h"

ViewRenderHooks& GetViewRenderHooks() {
    static ViewRenderHooks hooks;
    return hooks;
}

// A 4000 x 3000 picture in a 1000 x 600 view gives 0.25 and 0.2, so 0.2 fits both ways; a picture
// smaller than the view stays at 1.0.
float CViewRender::FitRatio(int imageWidth, int imageHeight, int w, int h) {
    if (imageWidth <= 0 || imageHeight <= 0) return 1.0f;
    const float rw = float(w) / float(imageWidth);
    const float rh = float(h) / float(imageHeight);
    return std::min({rw, rh, 1.0f});
}

int CViewRender::ZoomedLength(int length, float ratio) {
    const float zoomed = float(length) * ratio;
    // Clamp before converting: an absurd ratio must not overflow the integer.
    const int value = zoomed >= 2147483520.0f ? 2147483520 : int(zoomed);
    // 1.9 truncates to 1, and 0.4 to 0, which is raised to 1 so that no side vanishes.
    return value < 2 ? 1 : value;
}

CViewRender::CViewRender(const ViewPicture& picture, int viewWidth, int viewHeight, QWidget* owner,
                         bool* needsLoadingIndicator)
    : m_owner(owner),
      m_imageWidth(std::max(picture.width, 1)),
      m_imageHeight(std::max(picture.height, 1)),
      m_animated(picture.animated) {
    SetViewSize(viewWidth, viewHeight);
    if (needsLoadingIndicator) *needsLoadingIndicator = !m_preRender || !m_preRender->GetFrameBitmap(false);
    // Anchored at the view's top left, so a long picture opens at its top at full size.
    if (CAppConfig::Instance().long_image_mode && picture.long_picture) ZoomTo(1.0f, 0, 0);
}

CViewRender::~CViewRender() = default;

void CViewRender::ApplyRatio(float ratio) {
    m_ratio = ratio;
    const int zw = ZoomedLength(m_imageWidth, ratio);
    const int zh = ZoomedLength(m_imageHeight, ratio);
    m_scaleX = float(zw) / float(m_imageWidth);
    m_scaleY = float(zh) / float(m_imageHeight);
}

void CViewRender::ReportRatio(float ratio) {
    if (auto& hook = GetViewRenderHooks().set_zoom) hook(ratio);
}

void CViewRender::SetViewSize(int w, int h) {
    // An unchanged size keeps zoom and scroll; a new one falls back to the fitted ratio.
    if (m_buffer && m_buffer->Width() == w && m_buffer->Height() == h) {
        ReportRatio(m_ratio);
        return;
    }
    if (auto& cancel = GetViewRenderHooks().cancel_image_work) cancel();
    m_buffer = std::make_unique<view_render::CBufferedView>(w, h);
    MYLOG_INFO(QStringLiteral("actualsize.cx:%1 actualsize.cy%2").arg(m_imageWidth).arg(m_imageHeight));

    m_fitRatio = FitRatio(m_imageWidth, m_imageHeight, w, h);
    ApplyRatio(m_fitRatio);
    m_doubleClickRatio = CAppConfig::Instance().double_click_action ? 1.0f : 2.0f * m_fitRatio;
    const int zw = ZoomedLength(m_imageWidth, m_ratio), zh = ZoomedLength(m_imageHeight, m_ratio);
    MYLOG_INFO(QStringLiteral("init_ratio:%1").arg(double(m_fitRatio)));
    MYLOG_INFO(QStringLiteral("view_size.cx:%1 view_size.cy:%2").arg(w).arg(h));
    MYLOG_INFO(QStringLiteral("zoomed_size.cx:%1 zoomed_size.cy:%2").arg(zw).arg(zh));

    m_geometry = std::make_unique<CViewGeometry>(w, h);
    m_geometry->SetZoomedSize(zw, zh);
    m_preRender.reset();
    // Made only after the ratio, buffer and geometry are set, since the hook receives this view
    // and may read them.
    if (auto& make = GetViewRenderHooks().make_pre_render) m_preRender = make(*this, m_animated);
    Render();
    ReportRatio(m_ratio);
}

void CViewRender::ZoomTo(float ratio, int ax, int ay) {
    CViewGeometry& g = *m_geometry;
    // The picture point under (ax, ay), taken with the old origin and scales before ApplyRatio
    // replaces them. A 2000 wide picture at 0.5 in a 1000 wide view has point 400 under ax 200; at
    // ratio 1 the scroll becomes 400 - 200 = 200, so the point stays put.
    const float px = float(ax - g.OriginX()) / m_scaleX;
    const float py = float(ay - g.OriginY()) / m_scaleY;
    const int oldW = g.zoomed_width, oldH = g.zoomed_height;
    ApplyRatio(ratio);
    const int zw = ZoomedLength(m_imageWidth, m_ratio), zh = ZoomedLength(m_imageHeight, m_ratio);
    if (zw == oldW && zh == oldH) return;
    g.SetZoomedSize(zw, zh);
    g.SetScroll(m_scaleX * px, m_scaleY * py, ax, ay);
    Render();
    ReportRatio(m_ratio);
    if (auto& hook = GetViewRenderHooks().zoom_changed) hook(m_ratio, m_fitRatio);
}

void CViewRender::ZoomStep(int steps, int ax, int ay) {
    // Each step is a tenth of the current ratio: 2 steps from 0.5 give 0.6.
    const float candidate = m_ratio * (float(steps) * 0.1f + 1.0f);
    // A picture whose fitted ratio is below 0.05 can still be zoomed out to that fit.
    const float lower = std::min(m_fitRatio, 0.05f);
    const float upper = float(CAppConfig::Instance().max_zoom_ratio);
    const float ratio = candidate < upper ? std::max(candidate, lower) : upper;
    ZoomTo(ratio, ax, ay);
}

void CViewRender::ToggleFit(int ax, int ay) {
    ZoomTo(m_ratio == m_fitRatio ? m_doubleClickRatio : m_fitRatio, ax, ay);
}

void CViewRender::ToggleActualSize() {
    const float target = m_ratio == m_fitRatio ? 1.0f : m_fitRatio;
    ZoomTo(target, m_buffer->Width() / 2, m_buffer->Height() / 2);
}

void CViewRender::ScrollBy(int dx, int dy) {
    CViewGeometry& g = *m_geometry;
    const ViewRect old = g.scroll;
    ViewRect r{old.left - dx, old.top - dy, old.right - dx, old.bottom - dy};
    // The rectangle is pushed back as a whole, so its size is kept; on an axis where the picture
    // fits, this undoes the move entirely.
    if (r.left < 0) {
        r.right -= r.left;
        r.left = 0;
    } else if (r.right > g.zoomed_width) {
        r.left -= r.right - g.zoomed_width;
        r.right = g.zoomed_width;
    }
    if (r.top < 0) {
        r.bottom -= r.top;
        r.top = 0;
    } else if (r.bottom > g.zoomed_height) {
        r.top -= r.bottom - g.zoomed_height;
        r.bottom = g.zoomed_height;
    }
    g.scroll = r;
    // The shift left after the limits: from left 100, dx 150 gives -50, pulled back to 0, so sx is
    // 100 and columns 0 to 99 are redrawn.
    const int sx = old.left - r.left, sy = old.top - r.top;
    if (sx == 0 && sy == 0) return;
    // Keep what is still visible where it now belongs; draw only the uncovered strips.
    m_buffer->Shift(sx, sy);
    const QRegion exposed = QRegion(0, 0, m_buffer->Width(), m_buffer->Height()) -
                            QRegion(sx, sy, m_buffer->Width(), m_buffer->Height());
    RenderClipped(&exposed);
}

void CViewRender::Render() { RenderClipped(nullptr); }

void CViewRender::RenderClipped(const QRegion* clip) {
    ++m_renderCount;
    QImage& surface = m_buffer->Image();
    if (surface.isNull()) return;
    QPainter p(&surface);
    if (clip) p.setClipRegion(*clip);
    p.fillRect(surface.rect(), CAppConfig::Instance().canvas_back_color);
    if (!m_preRender) return;
    const CViewGeometry& g = *m_geometry;
    const int x0 = g.OriginX(), y0 = g.OriginY();
    m_preRender->Draw(p, x0, y0, x0 + g.zoomed_width, y0 + g.zoomed_height);
}

void CViewRender::Paint(QPainter& target, int width, int height, bool resizing) {
    if (!resizing) {
        target.drawImage(0, 0, m_buffer->Image());
        return;
    }
    // While the window edge is dragged: stretch the last frame into the temporary fit.
    const float saved = m_ratio;
    const float fit = FitRatio(m_imageWidth, m_imageHeight, width, height);
    ApplyRatio(fit);
    // Ratio and scales hold the temporary fit during the draw and are restored below; m_geometry
    // and the back buffer stay as they were for the next normal paint.
    CViewGeometry temporary(width, height);
    temporary.SetZoomedSize(ZoomedLength(m_imageWidth, fit), ZoomedLength(m_imageHeight, fit));
    if (const FCObjImage* frame = m_preRender ? m_preRender->GetFrameBitmap(false) : nullptr) {
        target.save();
        target.setRenderHint(QPainter::SmoothPixmapTransform, false);
        frame->DrawTo(target, temporary.OriginX(), temporary.OriginY(), temporary.OriginX() + temporary.zoomed_width,
                      temporary.OriginY() + temporary.zoomed_height);
        target.restore();
    }
    ReportRatio(fit);
    ApplyRatio(saved);
}

void CViewRender::Refresh() {
    Render();
    if (m_owner) m_owner->repaint();
}
