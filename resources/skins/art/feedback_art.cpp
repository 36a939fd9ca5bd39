#include "feedback_art.h"

#include "skin_drawing.h"

#include <QPainter>

// The mark before an input tip, 14 x 14: a white exclamation mark on an accent disc.
QImage FeedbackTip(int scale) {
    QImage img = NewImage(14, 14, scale);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.scale(scale, scale);
    p.setPen(Qt::NoPen);
    p.setBrush(kOrange);
    p.drawEllipse(QRectF(0.5, 0.5, 13, 13));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(6.1, 3.0, 1.8, 5.4), 0.9, 0.9);
    p.drawEllipse(QRectF(6.05, 9.3, 1.9, 1.9));
    return img;
}
