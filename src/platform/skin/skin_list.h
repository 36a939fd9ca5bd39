#pragma once
// Lists: a vertical layout of rows; a click on an enabled row selects it and sends "itemselect"
// (wParam = row index, lParam = previous index). Rows are text rows or containers of controls.
#include "platform/skin/skin_controls.h"

namespace skin {

class CListUI;

// How the rows of a list look; set on the list with the "item…" attributes.
struct ListInfo {
    int font = -1;
    unsigned align = kAlignLeft | kAlignVCenter;
    QMargins textPadding;
    QColor textColor = QColor(0, 0, 0);
    QColor bkColor;
    QColor hotTextColor, hotBkColor;
    QColor selectedTextColor, selectedBkColor;
    QColor disabledTextColor = QColor(0xA7, 0xA6, 0xAA);
    QColor disabledBkColor;
    QString hotImage, selectedImage, bkImage;
};

class IListItemUI {
public:
    virtual ~IListItemUI() = default;
    int GetIndex() const { return m_index; }
    void SetIndex(int i) { m_index = i; }
    CListUI* GetOwner() const { return m_owner; }
    void SetOwner(CListUI* owner) { m_owner = owner; }
    bool IsSelected() const { return m_selected; }
    virtual void Select(bool selected) = 0;

protected:
    int m_index = -1;
    CListUI* m_owner = nullptr;
    bool m_selected = false;
};

class CListUI : public CVerticalLayoutUI {
public:
    QString GetClass() const override { return QStringLiteral("List"); }
    void SetAttribute(const QString& name, const QString& value) override;
    const ListInfo& GetListInfo() const { return m_info; }
    int GetCurSel() const { return m_curSel; }
    // Selects a row; with `notify` an "itemselect" goes to the window. False for a bad or disabled row.
    bool SelectItem(int index, bool notify = true);
    // Also true when the row already was the selection: a click always reports its row.
    bool ItemClicked(int index);
    IListItemUI* GetListItem(int index) const;
    // Moves the selection to the next enabled row in that direction (wrapping round), without
    // a notification: keyboard travel through a menu. False when no row can take it.
    bool SelectNext(int delta);

protected:
    void OnItemAdded(CControlUI* item) override;
    void Reindex();

    ListInfo m_info;
    int m_curSel = -1;
};

class CListLabelElementUI : public CLabelUI, public IListItemUI {
public:
    QString GetClass() const override { return QStringLiteral("ListLabelElement"); }
    void Select(bool selected) override;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void PaintBkColor(QPainter& p) override;
    void PaintText(QPainter& p) override;
};

class CListContainerElementUI : public CHorizontalLayoutUI, public IListItemUI {
public:
    QString GetClass() const override { return QStringLiteral("ListContainerElement"); }
    void Select(bool selected) override;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void PaintBkColor(QPainter& p) override;
};

}  // namespace skin
