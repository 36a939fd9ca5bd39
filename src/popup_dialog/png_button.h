#pragma once
// A small picture button for the main window's caption: a sprite of 1, 3 or 4 cells for the
// states normal, hot, pressed and disabled, drawn over the caption colour.
#include <QAbstractButton>
#include <QImage>

class CPngButton : public QAbstractButton {
public:
    enum State { kNormal = 1, kHot = 2, kPressed = 3, kDisabled = 4 };
    // After the cursor leaves: always normal (16), or pressed when it was ever pressed (17).
    enum LeaveMode { kLeaveNormal = 16, kLeaveKeepPressed = 17 };

    explicit CPngButton(QWidget* parent = nullptr);

    // The picture of Qt resource ":/glimmora/png/<id>.png", or of "<id>@2x.png" (twice the
    // size) on a screen of more than one device pixel per logical pixel. False (and no
    // picture) when missing or undecodable; the button then draws only its background.
    bool LoadPng(int resourceId, int cellCount, int leaveMode = kLeaveNormal);
    // `scale` 2: the picture is double size, the button half its cell.
    bool LoadPngData(const QByteArray& bytes, int cellCount, int leaveMode = kLeaveNormal, int scale = 1);

    int GetState() const { return m_state; }
    int GetCellCount() const { return m_cellCount; }
    // 2 when the double-size picture is shown.
    int GetScale() const { return m_scale; }
    bool HasPicture() const { return !m_image.isNull(); }
    // The part of the picture drawn in the current state, in the picture's pixels.
    QRect CurrentCell() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void SetState(int s);
    bool m_tracking = false;
    int m_cellCount = 1;
    int m_scale = 1;
    int m_resourceId = 0;  // 0: not read from the resources
    int m_loadedFor = 0;   // the scale the screen wanted when it was read
    QImage m_image;
    int m_state = kNormal;
    int m_leaveMode = kLeaveNormal;
    bool m_pressedOnce = false;
};
