/*
 * Draws a closed combo box and runs its pop-up of rows. The rows are hidden child controls that
 * serve as data: the pop-up reads their text, height and enabled state and paints them itself. A
 * click or key on the box opens the pop-up through ShowDropDown, and a choice there goes through
 * Choose to the box's ItemClicked. The pop-up is made on first use and then only hidden and shown
 * again, so its hot row is reset on each hide. Box and pop-up repaint each other's state, since
 * the arrow and border depend on whether the pop-up is visible.
 */
#include "platform/skin/skin_combo.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "platform/skin/skin_window.h"

namespace skin {

// The pop-up of a combo box: the box's rows drawn with the list's row colours.
class CComboDropDown : public QWidget {
public:
    explicit CComboDropDown(CComboUI* box) : QWidget(box, Qt::Popup | Qt::FramelessWindowHint), m_box(box) {
        setAttribute(Qt::WA_DeleteOnClose, false);
        // Without tracking, move events would arrive only while a button is down, and the hot row
        // would not follow the pointer.
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
    }

    // Rows start at y = 1, below the border. With two rows of 24, y 1 to 24 is row 0 and 25 to 48
    // is row 1; y 0 and y 49 give -1.
    int RowAt(const QPoint& pt) const {
        int y = 1;
        for (int i = 0; i < m_box->GetCount(); ++i) {
            const int h = m_box->RowHeight(i);
            if (pt.y() >= y && pt.y() < y + h) return i;
            y += h;
        }
        return -1;
    }
    // Uses the same sums as RowAt, and ShowDropDown adds up the same heights, so the three have to
    // change together. The index must be a valid row.
    QRect RowRect(int index) const {
        int y = 1;
        for (int i = 0; i < index; ++i) y += m_box->RowHeight(i);
        return QRect(1, y, width() - 2, m_box->RowHeight(index));
    }
    // Hides first, so the pop-up is already closed when ItemClicked runs. Hiding resets m_hot,
    // which is harmless here because the index was passed by value. A disabled row closes the
    // pop-up without being selected.
    void Choose(int index) {
        hide();
        CControlUI* row = m_box->GetItemAt(index);
        if (row && row->IsEnabled()) m_box->ItemClicked(index);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const ListInfo& info = m_box->GetListInfo();
        // The background is the list's colour, else the box's, else white.
        const QColor back = info.bkColor.isValid() ? info.bkColor : m_box->GetBkColor();
        p.fillRect(rect(), back.isValid() ? back : QColor(Qt::white));
        p.setRenderHint(QPainter::TextAntialiasing, true);
        for (int i = 0; i < m_box->GetCount(); ++i) {
            CControlUI* row = m_box->GetItemAt(i);
            const QRect r = RowRect(i);
            const bool enabled = row->IsEnabled();
            QColor text = enabled ? info.textColor : info.disabledTextColor;
            // The hot row wins over the selected one, and a disabled row gets neither background.
            // An unset hot colour lets the selected colour show on a row that is both.
            if (enabled && i == m_hot && info.hotBkColor.isValid()) p.fillRect(r, info.hotBkColor);
            else if (enabled && i == m_box->GetCurSel() && info.selectedBkColor.isValid())
                p.fillRect(r, info.selectedBkColor);
            if (enabled && i == m_hot && info.hotTextColor.isValid()) text = info.hotTextColor;
            else if (enabled && i == m_box->GetCurSel() && info.selectedTextColor.isValid()) text = info.selectedTextColor;
            p.setFont(m_box->GetManager() && info.font >= 0 ? m_box->GetManager()->GetFont(info.font) : m_box->GetFontObject());
            p.setPen(text);
            p.drawText(r.marginsRemoved(info.textPadding), ToQtAlign(info.align), row->GetText());
        }
        const QColor border = m_box->m_hotBorderColor.isValid() ? m_box->m_hotBorderColor : m_box->m_borderColor;
        if (border.isValid()) {
            p.setPen(border);
            // A one-pixel pen draws the right and bottom edges one pixel beyond the rectangle,
            // hence the -1.
            p.drawRect(rect().adjusted(0, 0, -1, -1));
        }
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        const int row = RowAt(e->position().toPoint());
        if (row != m_hot) {
            m_hot = row;
            update();
        }
    }
    void leaveEvent(QEvent*) override {
        m_hot = -1;
        update();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // A press outside closes the pop-up by itself (Qt's popup rule); a release chooses.
        if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) return;
        const int row = RowAt(e->position().toPoint());
        if (row >= 0) Choose(row);
    }
    void keyPressEvent(QKeyEvent* e) override {
        const int n = m_box->GetCount();
        switch (e->key()) {
        case Qt::Key_Escape: hide(); break;
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (n > 0) {
                // Keys move on from the hot row, or from the selection when no row is hot. With
                // three rows and neither (-1), Down and Up both go to row 0; from row 2, Down
                // stays at 2. Only the highlight moves; Enter makes the choice.
                const int from = m_hot >= 0 ? m_hot : m_box->GetCurSel();
                m_hot = e->key() == Qt::Key_Down ? std::min(n - 1, from + 1) : std::max(0, from < 0 ? 0 : from - 1);
                update();
            }
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (m_hot >= 0) Choose(m_hot);
            else hide();
            break;
        default: QWidget::keyPressEvent(e);
        }
    }
    // Clearing the hot row makes the next opening start from the selection. The box is repainted
    // because its arrow and border show the open state.
    void hideEvent(QHideEvent*) override {
        m_hot = -1;
        m_box->update();
    }

private:
    CComboUI* m_box;
    int m_hot = -1;
};

CComboUI::CComboUI() {
    setFocusPolicy(Qt::StrongFocus);
    m_align = kAlignLeft | kAlignVCenter;
}

CComboUI::~CComboUI() = default;  // the pop-up is a child widget and goes with the box

void CComboUI::SetAttribute(const QString& name, const QString& value) {
    const QString n = name.toLower();
    QColor c;
    if (n == QLatin1String("dropboxheight")) m_dropHeight = ParseInt(value, 0);
    else if (n == QLatin1String("hotbordercolor") && ParseColor(value, &c)) m_hotBorderColor = c;
    else if (n == QLatin1String("arrowcolor") && ParseColor(value, &c)) m_arrowColor = c;
    else CListUI::SetAttribute(name, value);
    update();
}

void CComboUI::OnItemAdded(CControlUI* item) {
    CListUI::OnItemAdded(item);
    item->hide();  // the rows are shown by the pop-up only
}

// Replaces the list's layout: the rows get no place inside the box and are kept hidden.
void CComboUI::DoLayout() {
    for (CControlUI* item : m_items) item->hide();
}

// A fixed height is used as it is, even 16, while the fallback to the box's height is at least 20.
int CComboUI::RowHeight(int index) const {
    CControlUI* row = GetItemAt(index);
    if (row && row->GetFixedHeight() > 0) return row->GetFixedHeight();
    return std::max(20, height());
}

bool CComboUI::ShowDropDown() {
    if (!m_enabled || GetCount() == 0) return false;
    if (!m_dropDown) m_dropDown = new CComboDropDown(this);
    // The 2 stands for the top and bottom border lines: three rows of 24 make 74. With
    // m_dropHeight at 60 the pop-up is 60 high.
    int h = 2;
    for (int i = 0; i < GetCount(); ++i) h += RowHeight(i);
    if (m_dropHeight > 0) h = std::min(h, m_dropHeight);
    // A pop-up is a top-level window, so its position is in screen coordinates: directly below the
    // box and as wide.
    m_dropDown->setGeometry(QRect(mapToGlobal(QPoint(0, height())), QSize(width(), h)));
    m_dropDown->show();
    m_dropDown->setFocus(Qt::PopupFocusReason);
    update();
    return true;
}

void CComboUI::HideDropDown() {
    if (m_dropDown) m_dropDown->hide();
}

bool CComboUI::IsDroppedDown() const { return m_dropDown && m_dropDown->isVisible(); }

QWidget* CComboUI::DropDownWidget() const { return m_dropDown; }

void CComboUI::mousePressEvent(QMouseEvent* e) {
    // A left press on an enabled box stays accepted, which makes Qt deliver the matching release
    // here; other presses go on to the parent.
    if (e->button() != Qt::LeftButton || !m_enabled) e->ignore();
}

void CComboUI::mouseReleaseEvent(QMouseEvent* e) {
    // Opened once the click is complete: a pop-up shown on the press would take that press's
    // release as a click of its own.
    if (e->button() != Qt::LeftButton || !m_enabled || !rect().contains(e->position().toPoint())) return;
    if (IsDroppedDown()) HideDropDown();
    else ShowDropDown();
}

void CComboUI::keyPressEvent(QKeyEvent* e) {
    const int n = GetCount();
    if ((e->key() == Qt::Key_Down || e->key() == Qt::Key_Up) && n > 0 && m_enabled) {
        const int cur = GetCurSel();
        // Stops at both ends: with three rows Down from 2 stays at 2, and no selection is made
        // then. From -1 either key selects row 0.
        const int next = e->key() == Qt::Key_Down ? std::min(n - 1, cur + 1) : std::max(0, cur - 1);
        if (next != cur) SelectItem(next, true);
        update();
        return;
    }
    if ((e->key() == Qt::Key_Space || e->key() == Qt::Key_F4) && m_enabled) {
        ShowDropDown();
        return;
    }
    CListUI::keyPressEvent(e);
}

void CComboUI::PaintText(QPainter& p) {
    CControlUI* sel = GetItemAt(GetCurSel());
    const QString text = sel ? sel->GetText() : m_text;
    // The padding member is changed just for this DrawText call and must be put back, or the
    // skin's own value would be lost. A box 30 high keeps at least 30 free at the right.
    const QMargins saved = m_textPadding;
    // room for the arrow at the right
    m_textPadding.setRight(std::max(m_textPadding.right(), height()));
    DrawText(p, text, m_enabled ? m_textColor : m_disabledTextColor);
    m_textPadding = saved;
}

void CComboUI::PaintStatusImage(QPainter& p) {
    // A chevron drawn as a path, sharp at any scale.
    p.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(m_enabled ? m_arrowColor : m_disabledTextColor, 1.5);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    // The centre lies half the box's height from the right edge. For a box of 120 by 24 it is
    // (108, 12), and the closed arrow runs (104, 10), (108, 14), (112, 10); when open, `dir` of -1
    // turns it upwards.
    const QPointF c(width() - height() / 2.0, height() / 2.0);
    const double w = 4.0;
    const double dir = IsDroppedDown() ? -1.0 : 1.0;
    p.drawPolyline(QPolygonF({QPointF(c.x() - w, c.y() - dir * w / 2), QPointF(c.x(), c.y() + dir * w / 2),
                              QPointF(c.x() + w, c.y() - dir * w / 2)}));
}

void CComboUI::PaintBorder(QPainter& p) {
    // The base class paints with m_borderColor, so the highlight is swapped in for one call. It
    // must be restored, as the pop-up also falls back to this colour for its border.
    const QColor saved = m_borderColor;
    if (m_enabled && (m_hot || IsDroppedDown() || hasFocus()) && m_hotBorderColor.isValid()) m_borderColor = m_hotBorderColor;
    CListUI::PaintBorder(p);
    m_borderColor = saved;
}

}  // namespace skin
