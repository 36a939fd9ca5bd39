#include "popup_dialog/png_button.h"

#include <QFile>
#include <QMouseEvent>
#include <QPainter>

CPngButton::CPngButton(QWidget* parent) : QAbstractButton(parent) {
    setAttribute(Qt::WA_Hover, true);
    setFocusPolicy(Qt::NoFocus);
}

bool CPngButton::LoadPng(int resourceId, int cellCount, int leaveMode) {
    QFile f(QStringLiteral(":/glimmora/png/%1.png").arg(resourceId));
    if (!f.open(QIODevice::ReadOnly)) {
        m_image = QImage();
        m_cellCount = cellCount;
        m_leaveMode = leaveMode;
        update();
        return false;
    }
    return LoadPngData(f.readAll(), cellCount, leaveMode);
}

bool CPngButton::LoadPngData(const QByteArray& bytes, int cellCount, int leaveMode) {
    m_cellCount = (cellCount == 3 || cellCount == 4) ? cellCount : 1;
    m_leaveMode = leaveMode == kLeaveKeepPressed ? kLeaveKeepPressed : kLeaveNormal;
    m_image = QImage::fromData(bytes);
    if (!m_image.isNull()) resize(m_image.width() / m_cellCount, m_image.height());
    update();
    return !m_image.isNull();
}

QSize CPngButton::sizeHint() const {
    if (m_image.isNull()) return QSize(30, 30);
    return QSize(m_image.width() / m_cellCount, m_image.height());
}

QRect CPngButton::CurrentCell() const {
    if (m_image.isNull()) return {};
    const int state = isEnabled() ? m_state : kDisabled;
    if (m_cellCount == 1) return m_image.rect();
    const int w = m_image.width() / m_cellCount;
    int cell = 0;
    if (m_cellCount == 3) cell = state == kHot ? 1 : state == kPressed ? 2 : 0;  // no disabled cell: normal
    else cell = qBound(0, state - 1, 3);
    return QRect(cell * w, 0, w, m_image.height());
}

void CPngButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0x27, 0x27, 0x27));
    const QRect cell = CurrentCell();
    if (!cell.isEmpty()) p.drawImage(QPoint(0, 0), m_image, cell);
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
    if (e->button() == Qt::LeftButton) SetState(kHot);
    QAbstractButton::mouseReleaseEvent(e);
}

void CPngButton::changeEvent(QEvent* e) {
    if (e->type() == QEvent::EnabledChange) update();
    QAbstractButton::changeEvent(e);
}
