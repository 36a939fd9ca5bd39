/*
 * Keeps the selection of a list and paints its rows by state. A row turns a left click into
 * ItemClicked on its owner, which goes through SelectItem; that unmarks the old row, marks the new
 * one and can notify the window. Keyboard travel takes the same path through SelectNext, but
 * silently. Rows hold their index and owner, refreshed by Reindex, and read their look from the
 * list's shared ListInfo when they paint.
 */
#include "platform/skin/skin_list.h"

#include <QMouseEvent>
#include <QPainter>

namespace skin {

void CListUI::SetAttribute(const QString& name, const QString& value) {
    const QString n = name.toLower();
    QColor c;
    if (!n.startsWith(QLatin1String("item"))) {
        CVerticalLayoutUI::SetAttribute(name, value);
        return;
    }
    // A colour that ParseColor rejects fails its whole condition, so the previous colour stays in
    // force.
    if (n == QLatin1String("itemfont")) m_info.font = ParseInt(value, -1);
    else if (n == QLatin1String("itemalign")) m_info.align = ParseAlign(value, m_info.align);
    else if (n == QLatin1String("itemvalign")) m_info.align = ParseVAlign(value, m_info.align);
    else if (n == QLatin1String("itemtextpadding")) m_info.textPadding = ParseMargins(value);
    else if (n == QLatin1String("itemtextcolor") && ParseColor(value, &c)) m_info.textColor = c;
    else if (n == QLatin1String("itembkcolor") && ParseColor(value, &c)) m_info.bkColor = c;
    else if (n == QLatin1String("itemhottextcolor") && ParseColor(value, &c)) m_info.hotTextColor = c;
    else if (n == QLatin1String("itemhotbkcolor") && ParseColor(value, &c)) m_info.hotBkColor = c;
    else if (n == QLatin1String("itemselectedtextcolor") && ParseColor(value, &c)) m_info.selectedTextColor = c;
    else if (n == QLatin1String("itemselectedbkcolor") && ParseColor(value, &c)) m_info.selectedBkColor = c;
    else if (n == QLatin1String("itemdisabledtextcolor") && ParseColor(value, &c)) m_info.disabledTextColor = c;
    else if (n == QLatin1String("itemdisabledbkcolor") && ParseColor(value, &c)) m_info.disabledBkColor = c;
    else if (n == QLatin1String("itemhotimage")) m_info.hotImage = value;
    else if (n == QLatin1String("itemselectedimage")) m_info.selectedImage = value;
    else if (n == QLatin1String("itembkimage")) m_info.bkImage = value;
    update();
}

// IListItemUI is not derived from CControlUI, so the cast crosses between base classes and gives
// null for a child that is not a row.
IListItemUI* CListUI::GetListItem(int index) const { return dynamic_cast<IListItemUI*>(GetItemAt(index)); }

// A row inserted in the middle shifts those behind it, so the whole list is renumbered.
void CListUI::OnItemAdded(CControlUI*) { Reindex(); }

void CListUI::Reindex() {
    for (int i = 0; i < m_items.size(); ++i)
        if (auto* li = dynamic_cast<IListItemUI*>(m_items[i])) {
            li->SetIndex(i);
            li->SetOwner(this);
        }
}

// Index -1 clears the selection. The checks run before anything changes, so a refused index leaves
// the current selection as it was.
bool CListUI::SelectItem(int index, bool notify) {
    IListItemUI* item = GetListItem(index);
    if (index != -1 && !item) return false;
    if (item && !GetItemAt(index)->IsEnabled()) return false;
    const int old = m_curSel;
    // The old row is unmarked before the new one is marked; in the reverse order, selecting the
    // current row again would leave it unmarked.
    if (IListItemUI* prev = GetListItem(old)) prev->Select(false);
    m_curSel = index;
    if (item) item->Select(true);
    if (notify) Notify(QStringLiteral("itemselect"), m_curSel, old);
    return true;
}

bool CListUI::ItemClicked(int index) { return SelectItem(index, true); }

bool CListUI::SelectNext(int delta) {
    const int n = GetCount();
    if (n == 0 || delta == 0) return false;
    const int step = delta > 0 ? 1 : -1;
    // Without a selection the walk starts just outside the list. With 4 rows, forward gives (-1 +
    // 1 + 4) % 4 = 0 and backward (4 - 1 + 4) % 4 = 3. Only the sign of delta counts.
    int i = m_curSel < 0 ? (step > 0 ? -1 : n) : m_curSel;
    // n steps visit each row once and end on the current one, so a sole eligible row is selected
    // again and the result is true.
    for (int tries = 0; tries < n; ++tries) {
        i = (i + step + n) % n;
        CControlUI* row = GetItemAt(i);
        if (row && row->IsEnabled() && row->IsVisible() && GetListItem(i)) return SelectItem(i, false);
    }
    return false;
}

// Row background for the row's state, shared by both row kinds.
static void PaintRowBk(QPainter& p, CControlUI* row, const IListItemUI* li, bool hot, bool enabled,
                       const std::function<bool(const QString&)>& drawImage) {
    CListUI* owner = li->GetOwner();
    if (!owner) return;
    const ListInfo& info = owner->GetListInfo();
    QColor c = info.bkColor;
    QString image = info.bkImage;
    // Disabled outranks selected, which outranks hot. A state with no colour or image of its own
    // falls back to the normal one.
    if (!enabled) {
        if (info.disabledBkColor.isValid()) c = info.disabledBkColor;
    } else if (li->IsSelected()) {
        if (info.selectedBkColor.isValid()) c = info.selectedBkColor;
        if (!info.selectedImage.isEmpty()) image = info.selectedImage;
    } else if (hot) {
        if (info.hotBkColor.isValid()) c = info.hotBkColor;
        if (!info.hotImage.isEmpty()) image = info.hotImage;
    }
    if (c.isValid() && c.alpha() > 0) p.fillRect(row->rect(), c);
    // The image goes over the colour. It is drawn through a callback because DrawSkinImage is a
    // protected member that this free function cannot call.
    if (!image.isEmpty()) drawImage(image);
}

// Changes just the row's mark; the list's current index is kept by CListUI::SelectItem, so select
// through the list.
void CListLabelElementUI::Select(bool selected) {
    m_selected = selected;
    update();
}

// Accepting the press makes Qt send the release to this row; an ignored press passes on to the
// parent.
void CListLabelElementUI::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !m_enabled) e->ignore();
}

// Selection happens on release, and releasing outside the row cancels it.
void CListLabelElementUI::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && m_enabled && m_owner && rect().contains(e->position().toPoint()))
        m_owner->ItemClicked(m_index);
}

// The row's own background comes first, so the list's state colours cover it.
void CListLabelElementUI::PaintBkColor(QPainter& p) {
    CLabelUI::PaintBkColor(p);
    PaintRowBk(p, this, this, m_hot, m_enabled, [&](const QString& s) { return DrawSkinImage(p, s); });
}

void CListLabelElementUI::PaintText(QPainter& p) {
    if (!m_owner) {
        CLabelUI::PaintText(p);
        return;
    }
    const ListInfo& info = m_owner->GetListInfo();
    QColor c = info.textColor;
    if (!m_enabled) c = info.disabledTextColor;
    else if (m_selected && info.selectedTextColor.isValid()) c = info.selectedTextColor;
    else if (m_hot && info.hotTextColor.isValid()) c = info.hotTextColor;
    // DrawText takes no font, alignment or padding, so the list's values are lent to the members
    // and put back afterwards. A font set on the row itself wins; alignment and padding come from
    // the list.
    const int savedFont = m_font;
    const unsigned savedAlign = m_align;
    const QMargins savedPad = m_textPadding;
    if (m_font < 0) m_font = info.font;
    m_align = info.align;
    m_textPadding = info.textPadding;
    DrawText(p, m_text, c);
    m_font = savedFont;
    m_align = savedAlign;
    m_textPadding = savedPad;
}

void CListContainerElementUI::Select(bool selected) {
    m_selected = selected;
    update();
}

void CListContainerElementUI::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !m_enabled) e->ignore();
}

// Same click rule as the text row, for presses that the child controls have not accepted.
void CListContainerElementUI::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && m_enabled && m_owner && rect().contains(e->position().toPoint()))
        m_owner->ItemClicked(m_index);
}

void CListContainerElementUI::PaintBkColor(QPainter& p) {
    CHorizontalLayoutUI::PaintBkColor(p);
    PaintRowBk(p, this, this, m_hot, m_enabled, [&](const QString& s) { return DrawSkinImage(p, s); });
}

}  // namespace skin
