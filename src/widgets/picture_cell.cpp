#include "widgets/picture_cell.h"

#include <QPaintDevice>
#include <QPainter>

#include <cmath>

void DrawPictureCell(QPainter& dc, const FCObjImage& image, const QRect& source, const QRect& target) {
    if (!image.IsValid() || source.isEmpty() || target.isEmpty()) return;
    const qreal ratio = dc.device() ? dc.device()->devicePixelRatioF() : 1.0;
    const QTransform world = dc.combinedTransform();
    const qreal deviceWidth = target.width() * world.m11() * ratio;
    const qreal deviceHeight = target.height() * world.m22() * ratio;
    const bool oneToOne = std::abs(deviceWidth - source.width()) < 0.01 && std::abs(deviceHeight - source.height()) < 0.01;
    // Only a picture made for the item at one or two picture pixels per logical pixel is
    // smoothed; any other stretch stays the plain point-sampled one.
    const bool densityVariant = source.width() == target.width() * (source.width() / target.width()) &&
                                source.height() == target.height() * (source.height() / target.height()) &&
                                source.width() / target.width() == source.height() / target.height() &&
                                (source.width() / target.width() == 1 || source.width() / target.width() == 2);
    const QImage& view = image.GetQImage();
    if (oneToOne || !densityVariant || image.ColorBits() != 32 || view.isNull()) {
        image.DrawTo(dc, target.left(), target.top(), target.x() + target.width(), target.y() + target.height(), &source);
        return;
    }
    // Only the cell is taken, so that smoothing never reaches into the cells beside it.
    QRect stored = source & QRect(0, 0, image.Width(), image.Height());
    if (image.IsBottomUp()) stored.moveTop(image.Height() - stored.y() - stored.height());
    QImage cell = view.copy(stored);
    if (image.IsBottomUp()) cell = cell.mirrored(false, true);
    dc.save();
    dc.setOpacity(1.0);
    dc.setCompositionMode(QPainter::CompositionMode_SourceOver);
    dc.setRenderHint(QPainter::SmoothPixmapTransform, true);
    dc.drawImage(QRectF(target), cell);
    dc.restore();
}
