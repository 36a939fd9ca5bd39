#pragma once
// Drawing a part of a picture into an item's logical rectangle at any device pixel ratio.
#include "image/obj_image.h"

#include <QRect>

class QPainter;

// Draws `source` (the picture's own pixels) into `target` (logical). Where one picture pixel
// lands on one device pixel (the plain picture at 1x, the double-size one at 2x) the pixels
// are copied exactly; at any other ratio (the double-size picture at 1.25, 1.5 or 3) the cell
// is smoothed, so that a stroke keeps one width instead of doubling or vanishing here and there.
// A source of any other size than one or two times the target is stretched point-sampled, as
// FCObjImage::DrawTo does.
void DrawPictureCell(QPainter& dc, const FCObjImage& image, const QRect& source, const QRect& target);
