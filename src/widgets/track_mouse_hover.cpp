#include "widgets/track_mouse_hover.h"

#include <QEvent>
#include <QWidget>

void FCTrackMouseHover::TrackHoverEvent(QWidget* window, const QEvent* event) {
    if (event->type() == QEvent::MouseMove) {
        if (!m_tracking) {
            // Qt sends the leave event by itself once the mouse has been inside.
            m_tracking = 1;
            OnMouseEnter();
            if (window) window->update();
        }
    } else if (event->type() == QEvent::Leave) {
        if (m_tracking) {
            m_tracking = 0;
            OnMouseLeave();
            if (window) window->update();
        }
    }
}
