/*
 * Registers item tooltips and draws the two picture items through DrawPictureCell, relative to the
 * item's own corner.
 */
#include "widgets/widget_item.h"

#include "widgets/picture_cell.h"
#include "widgets/tool_tip_ctrl.h"

#include <QPainter>
#include <QRect>

void CWidgetItem::AddToolTip(CToolTipCtrl& toolTip, QWidget* window, int toolId) {
    if (!m_tooltip.isEmpty()) toolTip.AddTool(window, m_tooltip, m_rect, toolId);
}

namespace widget_window {

void CWidgetItemImage::Draw(QPainter& dc) {
    DrawPictureCell(dc, m_image, QRect(0, 0, m_image.Width(), m_image.Height()), QRect(0, 0, Width(), Height()));
}

void CWidgetItemBitmapButton::Draw(QPainter& dc) {
    // Integer division: a strip 100 wide gives cells of 33 and its last column is not used. Below
    // 3 wide nothing is drawn.
    const int cellWidth = m_image.Width() / 3;
    if (cellWidth <= 0) return;
    const QRect source(CurrentCell() * cellWidth, 0, cellWidth, m_image.Height());
    DrawPictureCell(dc, m_image, source, QRect(0, 0, cellWidth, m_image.Height()));
}

}  // namespace widget_window
