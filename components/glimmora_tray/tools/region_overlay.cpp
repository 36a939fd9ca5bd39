/*
 * Fills the widget with a still picture of one screen and turns a left-button drag into a cut from
 * it. The mouse handlers only record two corners in logical widget coordinates and ask for a
 * repaint; the painting and the final cut both take the rectangle from Selection(). DevicePixels()
 * converts it for the size label and for the cut alike, so the size shown is the size delivered.
 * Neither signal closes the widget: the receiver has to do that and release the keyboard.
 */
#include "region_overlay.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tray_tools {

namespace {

// The product's dialog colours: dark cards, the orange accent.
const QColor kDim(0, 0, 0, 120);
const QColor kAccent(0xFF, 0x7A, 0x22);
const QColor kCard(0x30, 0x30, 0x30, 235);
const QColor kCardBorder(0x4C, 0x4C, 0x4C);
const QColor kCardText(0xF2, 0xF2, 0xF2);
constexpr int kCardPadding = 8;
constexpr int kCardRadius = 4;
constexpr int kLabelGap = 6;

void PaintCard(QPainter& painter, const QRect& box, const QString& text) {
    painter.setPen(QPen(kCardBorder, 1));
    painter.setBrush(kCard);
    // Half a pixel inwards, so the one-pixel border falls inside the box instead of straddling its
    // edge.
    painter.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
    painter.setPen(kCardText);
    painter.drawText(box, Qt::AlignCenter, text);
}

}  // namespace

RegionOverlay::RegionOverlay(QScreen* screen, const QPixmap& picture) : m_picture(picture) {
    // Above everything, with no frame, placed by us rather than the window manager.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint | Qt::Tool);
    // close() therefore deletes the overlay: it must live on the heap, and holders need a guarded
    // pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    // paintEvent covers the whole widget with the picture, so Qt need not clear the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::CrossCursor);
    setMouseTracking(true);
    if (screen) {
        setScreen(screen);
        setGeometry(screen->geometry());
    }
    QFont labelFont = font();
    labelFont.setPixelSize(13);
    setFont(labelFont);
}

void RegionOverlay::Open() {
    show();
    raise();
    activateWindow();
    // Only one widget holds the keyboard at a time: of several overlays opened in turn, the last
    // one gets Escape.
    grabKeyboard();
}

// Works for a drag in any direction: from (110, 40) to (10, 90) gives a 100 by 50 rectangle at
// (10, 40). A purely horizontal or vertical drag stays empty, and a drag beyond the overlay is
// clipped to it.
QRect RegionOverlay::Selection() const {
    if (!m_dragging) return QRect();
    // The pixels between the two corners: a drag from x 10 to x 110 takes 100 columns.
    const QRect spanned(std::min(m_anchor.x(), m_current.x()), std::min(m_anchor.y(), m_current.y()),
                        std::abs(m_current.x() - m_anchor.x()), std::abs(m_current.y() - m_anchor.y()));
    return spanned & rect();
}

// Position and size are rounded separately: at ratio 1.5, left 11 and width 101 become 17 and 152.
// Rounding up can pass the picture's edge, hence the final clip.
QRect RegionOverlay::DevicePixels(const QRect& logical) const {
    const qreal ratio = m_picture.devicePixelRatio();
    const QRect device(QPoint(int(std::lround(logical.left() * ratio)), int(std::lround(logical.top() * ratio))),
                       QSize(int(std::lround(logical.width() * ratio)), int(std::lround(logical.height() * ratio))));
    return device & m_picture.rect();
}

void RegionOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(rect(), m_picture);
    const QRect selection = Selection();
    QPainterPath dimmed;
    dimmed.addRect(rect());
    if (!selection.isEmpty()) {
        QPainterPath hole;
        hole.addRect(selection);
        dimmed = dimmed.subtracted(hole);
    }
    painter.fillPath(dimmed, kDim);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!selection.isEmpty()) {
        painter.setPen(QPen(kAccent, 1));
        painter.setBrush(Qt::NoBrush);
        // Drawn half a pixel outside, so the frame covers none of the selected pixels.
        painter.drawRect(QRectF(selection).adjusted(-0.5, -0.5, 0.5, 0.5));
        PaintSizeLabel(painter, selection);
    } else {
        PaintHint(painter);
    }
}

void RegionOverlay::PaintSizeLabel(QPainter& painter, const QRect& selection) const {
    // The label counts device pixels: at ratio 2 a drag of 100 by 50 reads 200 × 100.
    const QRect device = DevicePixels(selection);
    const QString text = QStringLiteral("%1 \u00D7 %2").arg(device.width()).arg(device.height());
    const QSize textSize = painter.fontMetrics().size(0, text);
    QRect box(QPoint(), textSize + QSize(2 * kCardPadding, kCardPadding));
    // Above the rectangle's corner; inside it when the screen's top edge is in the way.
    QPoint place(selection.left(), selection.top() - box.height() - kLabelGap);
    // With a box 25 high and a selection at y 20, the place above would be -11, so the label goes
    // to 26.
    if (place.y() < 0) place.setY(selection.top() + kLabelGap);
    place.setX(std::min(place.x(), width() - box.width()));
    box.moveTopLeft(place);
    PaintCard(painter, box, text);
}

void RegionOverlay::PaintHint(QPainter& painter) const {
    if (m_hint.isEmpty()) return;
    const QSize textSize = painter.fontMetrics().size(0, m_hint);
    QRect box(QPoint(), textSize + QSize(4 * kCardPadding, 2 * kCardPadding));
    box.moveCenter(QPoint(width() / 2, height() / 6));
    PaintCard(painter, box, m_hint);
}

void RegionOverlay::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        emit Cancelled();
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    // Both corners start equal, so the selection is empty and the hint stays until the mouse
    // moves.
    m_anchor = m_current = event->position().toPoint();
    m_dragging = true;
    update();
}

void RegionOverlay::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging) return;
    m_current = event->position().toPoint();
    update();
}

void RegionOverlay::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_dragging) return;
    m_current = event->position().toPoint();
    // Must be read before m_dragging is cleared, as Selection() is empty without it.
    const QRect device = DevicePixels(Selection());
    m_dragging = false;
    update();
    // A click without a drag selects nothing: the user may still drag.
    if (device.isEmpty()) return;
    QPixmap region = m_picture.copy(device);
    // The cut leaves as plain pixels; with the screen's ratio kept, 200 pixels at ratio 2 would
    // count as 100 logical ones.
    region.setDevicePixelRatio(1.0);
    emit Selected(region);
}

void RegionOverlay::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        emit Cancelled();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace tray_tools
