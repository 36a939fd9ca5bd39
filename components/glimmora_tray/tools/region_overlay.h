#pragma once
// The full-screen layer of a region screenshot over one screen: the screen's picture, dimmed,
// on which the user drags a rectangle that shows undimmed with its size. Escape or a right click
// cancels. It takes the keyboard while shown, so Escape works whatever had the focus. Window
// thread only.
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QWidget>

class QScreen;

namespace tray_tools {

class RegionOverlay : public QWidget {
    Q_OBJECT
public:
    // `picture` is the screen's picture (device pixels, its device pixel ratio set).
    RegionOverlay(QScreen* screen, const QPixmap& picture);

    // Covers the screen and takes the keyboard.
    void Open();
    // The dragged rectangle in logical pixels of this overlay (empty while nothing is dragged).
    QRect Selection() const;
    // The hint shown before a drag (a language text); empty shows none.
    void SetHint(const QString& hint) { m_hint = hint; }

signals:
    // A drag ended with a rectangle of at least one pixel: its part of the picture.
    void Selected(const QPixmap& region);
    void Cancelled();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void PaintSizeLabel(class QPainter& painter, const QRect& selection) const;
    void PaintHint(QPainter& painter) const;
    QRect DevicePixels(const QRect& logical) const;

    QPixmap m_picture;
    QString m_hint;
    QPoint m_anchor;
    QPoint m_current;
    bool m_dragging = false;
};

}  // namespace tray_tools
