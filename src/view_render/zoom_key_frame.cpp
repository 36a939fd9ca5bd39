/*
 * Draws prepared copies of the picture and decides which copy suits a view ratio. A frame draws
 * from m_deviceBitmap, which FromBitmap lays over shared pixels and CFitViewFrame fills from its
 * fit bitmap when first drawn. ChooseFrames names the slots to try in order, and Draw returns
 * false for a frame without pixels so that a caller can go on to the next.
 */
#include "view_render/zoom_key_frame.h"

bool CZoomKeyFrame::Draw(QPainter& target, int l, int t, int r, int b) {
    if (m_deviceBitmap.isNull() || r <= l || b <= t) return false;
    target.save();
    target.setRenderHint(QPainter::SmoothPixmapTransform, true);
    target.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Below half size bilinear filtering alone would skip pixels: draw from a halved level.
    const double scale = double(r - l) / double(m_deviceBitmap.width());
    target.drawImage(QRect(l, t, r - l, b - t), m_halvings.LevelFor(m_deviceBitmap, scale));
    target.restore();
    return true;
}

std::shared_ptr<CZoomKeyFrame> CZoomKeyFrame::FromBitmap(float ratio, const imaging::MemoryBitmapPtr& premultiplied) {
    if (!premultiplied) return nullptr;
    const imaging::PixelFormat format = premultiplied->GetPixelFormat();
    if (format != imaging::PixelFormat::PBGRA32 && format != imaging::PixelFormat::BGRA32) return nullptr;
    const imaging::Size s = premultiplied->GetSize();
    // The image does not own the pixels, so a heap copy of the pointer goes to its cleanup
    // function, which frees it with the last image over them.
    auto* keep = new imaging::MemoryBitmapPtr(premultiplied);
    QImage view(premultiplied->Data(), s.width, s.height, qsizetype(premultiplied->Stride()),
                QImage::Format_ARGB32_Premultiplied, [](void* p) { delete static_cast<imaging::MemoryBitmapPtr*>(p); },
                keep);
    if (view.isNull()) {
        delete keep;
        return nullptr;
    }
    return std::make_shared<CZoomKeyFrame>(ratio, std::move(view));
}

bool CFitViewFrame::Draw(QPainter& target, int l, int t, int r, int b) {
    if (m_deviceBitmap.isNull() && m_fitBitmap.IsValid()) {
        // The bitmap's own pixels, upright when stored top-down; otherwise an upright copy.
        m_deviceBitmap = m_fitBitmap.IsBottomUp() ? m_fitBitmap.ToQImage() : m_fitBitmap.GetQImage();
    }
    return CZoomKeyFrame::Draw(target, l, t, r, b);
}

void CFitViewFrame::SetFitBitmap(FCObjImage&& bitmap) {
    // Dropped first, since the view may lie directly over the old bitmap's pixels; the next Draw
    // makes a new one.
    m_deviceBitmap = QImage();
    m_fitBitmap = std::move(bitmap);
}

namespace view_render {

// With copies at 0.4 and 0.8, a view at 0.9 gives Full, X4, Fit; 0.8 gives X4, Fit; 0.3 gives X2,
// Fit. Without the 4x copy, 0.5 gives Full, X2, Fit.
std::vector<FrameSlot> ChooseFrames(float viewRatio, float ratio2x, float ratio4x) {
    std::vector<FrameSlot> order;
    if (ratio4x > 0.0f) {
        if (viewRatio > ratio4x) order = {FrameSlot::Full, FrameSlot::X4};
        else if (viewRatio > ratio2x) order = {FrameSlot::X4};
        else order = {FrameSlot::X2};
    } else if (ratio2x > 0.0f) {
        if (viewRatio > ratio2x) order = {FrameSlot::Full, FrameSlot::X2};
        else order = {FrameSlot::X2};
    } else {
        order = {FrameSlot::Full};
    }
    order.push_back(FrameSlot::Fit);
    return order;
}

}  // namespace view_render
