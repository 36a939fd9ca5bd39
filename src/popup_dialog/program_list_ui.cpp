/*
 * Shows a scrolling list of rows and turns mouse and keyboard input into selection and activation
 * notices. Row i starts at i * m_rowHeight in list coordinates, and m_offset is the number of
 * pixels scrolled off the top; painting subtracts it and RowAt adds it back. Clicks and keys go
 * through SelectRow, which scrolls the row into view and sends the notice, while ScrollTo keeps
 * the offset within the list.
 */
#include "popup_dialog/program_list_ui.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>

namespace {

constexpr int kIconSize = 32;
constexpr int kIconLeft = 12;
constexpr int kTextLeft = kIconLeft + kIconSize + 12;
constexpr int kBarWidth = 4;

}  // namespace

CProgramListUI::CProgramListUI() {
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events arrive only while a button is held, and the hot row would not
    // follow the cursor.
    setMouseTracking(true);
}

void CProgramListUI::SetAttribute(const QString& name, const QString& value) {
    // Text that is not a number reads as 0 and becomes 24, so the height stays positive for the
    // divisions in RowAt and DoPaint.
    if (name == QLatin1String("itemheight")) m_rowHeight = std::max(24, value.toInt());
    else if (name == QLatin1String("itemhotbkcolor")) skin::ParseColor(value, &m_hotColor);
    else if (name == QLatin1String("itemselectedbkcolor")) skin::ParseColor(value, &m_selectedColor);
    else if (name == QLatin1String("accentcolor")) skin::ParseColor(value, &m_accent);
    else skin::CControlUI::SetAttribute(name, value);
}

// Selection, hot row and offset refer to the old rows, so they are reset. No "itemselect" is sent
// for the lost selection.
void CProgramListUI::SetRows(QList<ProgramRow> rows) {
    m_rows = std::move(rows);
    m_curSel = -1;
    m_hot = -1;
    m_offset = 0;
    update();
}

// 20 rows of 44 pixels in a control 300 high give 880 - 300 = 580; a list that fits gives 0.
int CProgramListUI::MaxOffset() const { return std::max(0, int(m_rows.size()) * m_rowHeight - height()); }

void CProgramListUI::ScrollTo(int offset) {
    const int clamped = std::clamp(offset, 0, MaxOffset());
    if (clamped == m_offset) return;
    m_offset = clamped;
    update();
}

int CProgramListUI::RowAt(const QPoint& p) const {
    if (!rect().contains(p) || m_rowHeight <= 0) return -1;
    // With an offset of 50, a point at y = 40 lies at 90 in the list, which is row 2 for 44-pixel
    // rows.
    const int row = (p.y() + m_offset) / m_rowHeight;
    return row >= 0 && row < m_rows.size() ? row : -1;
}

void CProgramListUI::SelectRow(int row, bool notify) {
    // Rows out of range leave the selection as it is and send nothing; -1 passes and clears it.
    if (row < -1 || row >= m_rows.size()) return;
    m_curSel = row;
    // Scrolls by the least that shows the whole row. At offset 0 and height 300, row 10 ends at
    // 484, so the offset becomes 184; a row already in view does not move the list.
    if (row >= 0) {
        const int top = row * m_rowHeight;
        if (top < m_offset) ScrollTo(top);
        else if (top + m_rowHeight > m_offset + height()) ScrollTo(top + m_rowHeight - height());
    }
    update();
    if (notify) Notify(QStringLiteral("itemselect"), row, 0);
}

void CProgramListUI::PaintRow(QPainter& p, int row, const QRect& rc) {
    // Selection wins over hover when both fall on the same row.
    if (row == m_curSel) p.fillRect(rc, m_selectedColor);
    else if (row == m_hot) p.fillRect(rc, m_hotColor);
    if (row == m_curSel) p.fillRect(QRect(rc.left(), rc.top(), 3, rc.height()), m_accent);

    const QRect icon(rc.left() + kIconLeft, rc.top() + (rc.height() - kIconSize) / 2, kIconSize, kIconSize);
    const ProgramRow& r = m_rows[row];
    if (!r.icon.isNull()) {
        r.icon.paint(&p, icon);
    } else {
        // No icon installed: the program's first letter on an accent badge.
        QPainterPath badge;
        badge.addRoundedRect(QRectF(icon).adjusted(1, 1, -1, -1), 7, 7);
        p.fillPath(badge, QColor(0x5A, 0x44, 0x34));
        p.setPen(m_accent);
        QFont f = GetFontObject();
        f.setBold(true);
        f.setPixelSize(16);
        p.setFont(f);
        p.drawText(icon, Qt::AlignCenter, r.name.left(1).toUpper());
    }
    p.setFont(GetFontObject());
    p.setPen(m_textColor);
    const QRect text(rc.left() + kTextLeft, rc.top(), rc.width() - kTextLeft - 12, rc.height());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               p.fontMetrics().elidedText(r.name, Qt::ElideRight, text.width()));
}

void CProgramListUI::DoPaint(QPainter& p) {
    PaintBkColor(p);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.save();
    p.setClipRect(rect());
    // The first row may be cut off at the top: offset 50 starts with row 1, drawn at y = -6. The
    // clip keeps such rows inside the control.
    const int first = m_offset / m_rowHeight;
    for (int row = first; row < m_rows.size(); ++row) {
        const QRect rc(0, row * m_rowHeight - m_offset, width(), m_rowHeight);
        if (rc.top() >= height()) break;
        PaintRow(p, row, rc);
    }
    p.restore();
    // This test also guards the division by MaxOffset() below.
    if (MaxOffset() > 0) {
        // How much of the list is shown, and where: a thin bar at the right edge.
        const int total = int(m_rows.size()) * m_rowHeight;
        // The bar's share of the height equals the visible share of the list: 300 * 300 / 880
        // gives 102. At the largest offset its top is 300 - 102 = 198, so it ends at the bottom
        // edge.
        const int barHeight = std::max(24, height() * height() / total);
        const int barTop = (height() - barHeight) * m_offset / MaxOffset();
        QPainterPath bar;
        bar.addRoundedRect(QRectF(width() - kBarWidth - 3, barTop + 2, kBarWidth, barHeight - 4), 2, 2);
        p.fillPath(bar, QColor(0x6E, 0x6E, 0x6E));
    }
    PaintBorder(p);
}

void CProgramListUI::mousePressEvent(QMouseEvent* e) {
    setFocus(Qt::MouseFocusReason);
    if (e->button() != Qt::LeftButton) return;
    const int row = RowAt(e->position().toPoint());
    if (row >= 0) SelectRow(row);
}

void CProgramListUI::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const int row = RowAt(e->position().toPoint());
    if (row < 0) return;
    // Selecting first means the receiver gets "itemselect" for the row before "itemactivate".
    SelectRow(row);
    Notify(QStringLiteral("itemactivate"), row, 0);
}

void CProgramListUI::mouseMoveEvent(QMouseEvent* e) {
    const int row = RowAt(e->position().toPoint());
    // Repaints only when the cursor crosses into another row, not on every move.
    if (row == m_hot) return;
    m_hot = row;
    update();
}

void CProgramListUI::leaveEvent(QEvent* e) {
    m_hot = -1;
    update();
    skin::CControlUI::leaveEvent(e);
}

void CProgramListUI::wheelEvent(QWheelEvent* e) {
    // One notch moves one row, as lists of the desktop do.
    ScrollTo(m_offset - e->angleDelta().y() * m_rowHeight / 120);
    // Accepted even at either end of the list, so the wheel does not go on to scroll a parent.
    e->accept();
}

void CProgramListUI::keyPressEvent(QKeyEvent* e) {
    // With nothing selected, m_curSel is -1, so both Up and Down choose row 0. At either end the
    // same row is selected again and its notice repeated.
    switch (e->key()) {
    case Qt::Key_Up: SelectRow(std::max(0, m_curSel - 1)); break;
    case Qt::Key_Down: SelectRow(std::min(int(m_rows.size()) - 1, m_curSel + 1)); break;
    case Qt::Key_Home: if (!m_rows.isEmpty()) SelectRow(0); break;
    case Qt::Key_End: if (!m_rows.isEmpty()) SelectRow(int(m_rows.size()) - 1); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_curSel >= 0) Notify(QStringLiteral("itemactivate"), m_curSel, 0);
        break;
    // Returns before accept() below, leaving the base class to decide whether the key passes on to
    // the parent.
    default: skin::CControlUI::keyPressEvent(e); return;
    }
    e->accept();
}
