#pragma once
// One tooltip control for all the items of a window: a list of tools (text, rectangle in the
// window's client coordinates, tool id) that the window consults when Qt asks it for a
// tooltip. "Having a window" means Create was called and DestroyWindow was not.
#include "widgets/widget_rect.h"

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

class QHelpEvent;

class CToolTipCtrl {
public:
    // Create style: show tips even while the window is not active.
    static constexpr unsigned TTS_ALWAYSTIP = 0x01;

    struct Tool {
        QWidget* window = nullptr;
        QString text;
        CWidgetRect rect;
        int id = 0;
    };

    bool Create(QWidget* parent, unsigned style);
    void DestroyWindow();
    bool HasWindow() const { return m_created; }
    void Activate(bool active) { m_active = active; }
    bool IsActive() const { return m_active; }
    // The rectangle is taken as it is now; moving the item later needs a new registration.
    bool AddTool(QWidget* window, const QString& text, const CWidgetRect& rect, int id);
    const std::vector<Tool>& GetTools() const { return m_tools; }
    // The first tool whose rectangle holds the point, or null.
    const Tool* ToolAt(const QPoint& point) const;
    // Answers a tooltip request of the parent window: shows the tip of the tool under the
    // point (it hides again when the mouse leaves the tool's rectangle) or hides any tip.
    // False when the control has no window or is not active, so the caller may fall back.
    bool ShowTipFor(const QHelpEvent& event) const;

private:
    QPointer<QWidget> m_parent;
    bool m_created = false;
    bool m_active = false;
    std::vector<Tool> m_tools;
};
