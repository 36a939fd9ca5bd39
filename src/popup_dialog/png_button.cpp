/*
 * Draws a button from a strip of state pictures laid side by side. LoadPng picks the file that
 * suits the screen and hands its bytes to LoadPngData, which decodes them and sizes the button.
 * Hover and mouse events only change m_state; CurrentCell turns that state into a source
 * rectangle, and paintEvent draws it, first loading the picture again if the screen's density
 * class has changed.
 */
#include "popup_dialog/png_button.h"

#include "platform/imaging/qt_picture_read.h"

#include <QFile>
#include <QMouseEvent>
#include <QPainter>

CPngButton::CPngButton(QWidget* parent) : QAbstractButton(parent) {
    setAttribute(Qt::WA_Hover, true);
    setFocusPolicy(Qt::NoFocus);
}

namespace {

// The double-size picture when the screen has more than one device pixel per logical one.
int WantedScale(const QWidget& widget) { return widget.devicePixelRatioF() > 1.0 ? 2 : 1; }

}  // namespace

bool CPngButton::LoadPng(int resourceId, int cellCount, int leaveMode) {
    const QString plain = QStringLiteral(":/glimmora/png/%1.png").arg(resourceId);
    const QString doubled = QStringLiteral(":/glimmora/png/%1@2x.png").arg(resourceId);
    const int scale = WantedScale(*this) == 2 && QFile::exists(doubled) ? 2 : 1;
    // Records the scale the screen wanted, not the one found. With no double-size file the two
    // differ, and storing the found one would make paintEvent reload on every paint.
    m_loadedFor = WantedScale(*this);
    QFile f(scale == 2 ? doubled : plain);
    if (!f.open(QIODevice::ReadOnly)) {
        m_image = QImage();
        m_cellCount = cellCount;
        m_leaveMode = leaveMode;
        // The id is kept on failure too, so paintEvent tries again once the wanted scale changes.
        m_resourceId = resourceId;
        update();
        return false;
    }
    const bool loaded = LoadPngData(f.readAll(), cellCount, leaveMode, scale);
    // Must follow LoadPngData, which resets the id to 0 to mark a picture that did not come from
    // the resources.
    m_resourceId = resourceId;
    return loaded;
}

bool CPngButton::LoadPngData(const QByteArray& bytes, int cellCount, int leaveMode, int scale) {
    m_cellCount = (cellCount == 3 || cellCount == 4) ? cellCount : 1;
    m_leaveMode = leaveMode == kLeaveKeepPressed ? kLeaveKeepPressed : kLeaveNormal;
    m_scale = scale == 2 ? 2 : 1;
    m_resourceId = 0;
    m_image = imaging::ReadPictureOfType(bytes, "png");
    if (!m_image.isNull()) resize(sizeHint());
    update();
    return !m_image.isNull();
}

QSize CPngButton::sizeHint() const {
    if (m_image.isNull()) return QSize(30, 30);
    // A 120 by 30 strip of 4 cells at scale 2 gives a button of 15 by 15 logical pixels.
    return QSize(m_image.width() / m_cellCount / m_scale, m_image.height() / m_scale);
}

QRect CPngButton::CurrentCell() const {
    if (m_image.isNull()) return {};
    // Disabled is never stored in m_state, so enabling the button again brings back the state it
    // had.
    const int state = isEnabled() ? m_state : kDisabled;
    if (m_cellCount == 1) return m_image.rect();
    const int w = m_image.width() / m_cellCount;
    int cell = 0;
    if (m_cellCount == 3) cell = state == kHot ? 1 : state == kPressed ? 2 : 0;  // no disabled cell: normal
    else cell = qBound(0, state - 1, 3);
    return QRect(cell * w, 0, w, m_image.height());
}

void CPngButton::paintEvent(QPaintEvent*) {
    // The window may have moved to a screen of another density: take the picture that suits it.
    if (m_resourceId && m_loadedFor != WantedScale(*this)) LoadPng(m_resourceId, m_cellCount, m_leaveMode);
    QPainter p(this);
    p.fillRect(rect(), QColor(0x27, 0x27, 0x27));
    const QRect cell = CurrentCell();
    if (cell.isEmpty()) return;
    // One picture pixel to one device pixel where the ratio matches; smoothed where it does not
    // (the double-size picture at 1.5, the plain one at 1.25).
    p.setRenderHint(QPainter::SmoothPixmapTransform, devicePixelRatioF() != m_scale);
    p.drawImage(QRectF(0, 0, qreal(cell.width()) / m_scale, qreal(cell.height()) / m_scale), m_image, cell);
}

void CPngButton::SetState(int s) {
    if (m_state == s) return;
    m_state = s;
    update();
}

void CPngButton::enterEvent(QEnterEvent*) {
    m_tracking = true;
    SetState(kHot);
}

void CPngButton::leaveEvent(QEvent*) {
    m_tracking = false;
    // m_pressedOnce is never cleared: in the keep-pressed mode, each leave after the first left
    // press shows the pressed cell.
    SetState(m_leaveMode == kLeaveKeepPressed && m_pressedOnce ? kPressed : kNormal);
}

void CPngButton::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        m_pressedOnce = true;
        SetState(kPressed);
    }
    QAbstractButton::mousePressEvent(e);
}

void CPngButton::mouseReleaseEvent(QMouseEvent* e) {
    // The state changes before the base class handles the release, since that is where clicked is
    // emitted and its handlers may run long or read the state.
    if (e->button() == Qt::LeftButton) SetState(kHot);
    QAbstractButton::mouseReleaseEvent(e);
}

void CPngButton::changeEvent(QEvent* e) {
    if (e->type() == QEvent::EnabledChange) update();
    QAbstractButton::changeEvent(e);
}
