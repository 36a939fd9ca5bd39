/*
 * Keeps the tooltip areas of one parent widget and answers its help events through QToolTip.
 * Create has to come first, because AddTool refuses tools without it, and ShowTipFor declines
 * until Activate(true) has been called. DestroyWindow undoes all of this.
 */
#include "widgets/tool_tip_ctrl.h"

#include <QHelpEvent>
#include <QToolTip>

bool CToolTipCtrl::Create(QWidget* parent, unsigned style) {
    // Creating again starts over: the old tools and the active flag are gone even when the null
    // parent is then refused.
    DestroyWindow();
    if (!parent) return false;
    m_parent = parent;
    m_created = true;
    if (style & TTS_ALWAYSTIP) parent->setAttribute(Qt::WA_AlwaysShowToolTips, true);
    return true;
}

void CToolTipCtrl::DestroyWindow() {
    // A tip on screen is ours only while the mouse is over our window.
    if (m_created && m_parent && m_parent->underMouse() && QToolTip::isVisible()) QToolTip::hideText();
    m_created = false;
    m_active = false;
    m_tools.clear();
}

bool CToolTipCtrl::AddTool(QWidget* window, const QString& text, const CWidgetRect& rect, int id) {
    if (!m_created) return false;
    m_tools.push_back(Tool{window, text, rect, id});
    return true;
}

const CToolTipCtrl::Tool* CToolTipCtrl::ToolAt(const QPoint& point) const {
    for (const Tool& tool : m_tools) {
        if (tool.rect.PtInRect(point.x(), point.y())) return &tool;
    }
    return nullptr;
}

bool CToolTipCtrl::ShowTipFor(const QHelpEvent& event) const {
    if (!m_created || !m_active || !m_parent) return false;
    const Tool* tool = ToolAt(event.pos());
    if (tool && !tool->text.isEmpty()) {
        QToolTip::showText(event.globalPos(), tool->text, m_parent, tool->rect.ToQRect());
    } else {
        // A gap between tools counts as answered too, so the caller does not fall back.
        QToolTip::hideText();
    }
    return true;
}
