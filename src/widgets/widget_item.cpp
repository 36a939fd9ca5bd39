#include "widgets/widget_item.h"

#include "widgets/tool_tip_ctrl.h"

#include <QPainter>
#include <QRect>

void CWidgetItem::AddToolTip(CToolTipCtrl& toolTip, QWidget* window, int toolId) {
    if (!m_tooltip.isEmpty()) toolTip.AddTool(window, m_tooltip, m_rect, toolId);
}

namespace widget_window {

void CWidgetItemImage::Draw(QPainter& dc) {
    m_image.DrawTo(dc, 0, 0, Width(), Height());
}

void CWidgetItemBitmapButton::Draw(QPainter& dc) {
    const int cellWidth = m_image.Width() / 3;
    if (cellWidth <= 0) return;
    const QRect source(CurrentCell() * cellWidth, 0, cellWidth, m_image.Height());
    m_image.DrawTo(dc, 0, 0, cellWidth, m_image.Height(), &source);
}

}  // namespace widget_window
