#pragma once
// Frames prepared ahead for drawing the picture above its fitted size: copies at 2x and 4x the
// fit ratio and at full size, and the fit frame itself as the last resort. They are drawn with
// bilinear filtering from premultiplied pixels that are never copied again (below half size from
// halved copies, made once).
#include "image/obj_image.h"
#include "platform/imaging/memory_bitmap.h"
#include "view_render/halving_chain.h"

#include <QImage>
#include <QPainter>

#include <memory>
#include <vector>

class CZoomKeyFrame {
public:
    CZoomKeyFrame() = default;
    CZoomKeyFrame(float ratio, QImage deviceBitmap) : m_ratio(ratio), m_deviceBitmap(std::move(deviceBitmap)) {}
    virtual ~CZoomKeyFrame() = default;
    CZoomKeyFrame(const CZoomKeyFrame&) = delete;
    CZoomKeyFrame& operator=(const CZoomKeyFrame&) = delete;

    // Draws the whole frame over (l, t, r, b); false when the frame has no pixels.
    virtual bool Draw(QPainter& target, int l, int t, int r, int b);

    float GetRatio() const { return m_ratio; }
    void SetRatio(float ratio) { m_ratio = ratio; }
    const QImage& DeviceBitmap() const { return m_deviceBitmap; }

    // A frame over a 32-bit bitmap whose bytes are premultiplied BGRA (a BGRA32 bitmap premultiplied
    // in place counts too), which the frame keeps alive (no copy).
    static std::shared_ptr<CZoomKeyFrame> FromBitmap(float ratio, const imaging::MemoryBitmapPtr& premultiplied);

protected:
    float m_ratio = 0.0f;
    QImage m_deviceBitmap;  // Format_ARGB32_Premultiplied
    view_render::HalvingChain m_halvings;
};

using CZoomKeyFramePtr = std::shared_ptr<CZoomKeyFrame>;

// The fit frame: the picture at the fit ratio, the one frame that is always there once the
// first bitmap has arrived. Its drawable view is made from the fit bitmap when first needed.
class CFitViewFrame : public CZoomKeyFrame {
public:
    bool Draw(QPainter& target, int l, int t, int r, int b) override;

    const FCObjImage& FitBitmap() const { return m_fitBitmap; }
    bool HasFitBitmap() const { return m_fitBitmap.IsValid(); }
    // Takes the new bitmap and forgets the drawable view of the old one.
    void SetFitBitmap(FCObjImage&& bitmap);

private:
    FCObjImage m_fitBitmap;
};

namespace view_render {

enum class FrameSlot { Full, X4, X2, Fit };

// The frames to try in order above the fit ratio (the fit frame always last), for the view's
// ratio and the reduced frames present (ratio <= 0: not present). The smallest frame at least
// as detailed as the view needs comes first.
std::vector<FrameSlot> ChooseFrames(float viewRatio, float ratio2x, float ratio4x);

}  // namespace view_render
