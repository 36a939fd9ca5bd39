#pragma once
// Tells a window when the mouse comes in and when it goes out. The first mouse move starts
// tracking and reports the enter; the window's leave event ends it and reports the leave.
#include <cstdint>

class QEvent;
class QWidget;

class FCTrackMouseHover {
public:
    FCTrackMouseHover() = default;
    virtual ~FCTrackMouseHover() = default;
    virtual void OnMouseEnter() {}
    virtual void OnMouseLeave() {}

    // Looks at every event of `window` before the window handles it: a mouse move while not
    // tracking starts tracking, calls OnMouseEnter and repaints the whole window; a leave
    // while tracking stops it, calls OnMouseLeave and repaints the whole window.
    void TrackHoverEvent(QWidget* window, const QEvent* event);
    bool IsTrackingHover() const { return m_tracking != 0; }

private:
    std::uint32_t m_tracking = 0;
};
