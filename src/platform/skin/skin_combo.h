#pragma once
// A drop-down list: the box shows the selected row's text (or its own text while nothing is
// selected); a click opens the rows below it in a pop-up, and choosing one selects it, which
// sends "itemselect" from the box (wParam = row index, lParam = previous index). The rows are
// the box's own children (ListLabelElement), so they are found by name like any control.
// Up and Down on the closed box choose the neighbouring row. Window thread.
#include "platform/skin/skin_list.h"

namespace skin {

class CComboDropDown;

class CComboUI : public CListUI {
public:
    CComboUI();
    ~CComboUI() override;
    QString GetClass() const override { return QStringLiteral("Combo"); }
    // Besides the list's attributes: "dropboxheight" (0: every row), "hotbordercolor",
    // "arrowcolor", "textpadding" for the box's text.
    void SetAttribute(const QString& name, const QString& value) override;
    void DoLayout() override;

    // Opens the rows under the box; false when there are none or the box is disabled.
    bool ShowDropDown();
    void HideDropDown();
    bool IsDroppedDown() const;
    // The pop-up while it exists (tests click its rows), else null.
    QWidget* DropDownWidget() const;
    // Height of one row in the pop-up: the row's fixed height, else the box's height.
    int RowHeight(int index) const;

protected:
    void OnItemAdded(CControlUI* item) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void PaintText(QPainter& p) override;
    void PaintStatusImage(QPainter& p) override;
    void PaintBorder(QPainter& p) override;

private:
    friend class CComboDropDown;
    int m_dropHeight = 0;
    QColor m_hotBorderColor;
    QColor m_arrowColor = QColor(0xA8, 0xA8, 0xA8);
    CComboDropDown* m_dropDown = nullptr;
};

}  // namespace skin
