#pragma once
// Shared pieces of the widget tests: the application object, items and windows that
// record what the layer does to them, and mouse events sent straight to a window.
#include "support/event_pump.h"
#include "support/test_app.h"
#include "widgets/widget_window.h"

#include <QApplication>
#include <QColor>
#include <QMouseEvent>
#include <QPainter>
#include <QPoint>
#include <QRect>

#include <string>
#include <vector>


// Fills its rectangle with one colour and counts what happens to it.
class RecordingItem : public CWidgetItem {
public:
    RecordingItem(int id, const CWidgetRect& rect, QColor color = Qt::white, std::vector<std::string>* log = nullptr)
        : CWidgetItem(id), m_color(color), m_log(log) {
        SetRect(rect);
    }
    ~RecordingItem() override {
        if (m_log) m_log->push_back("delete " + std::to_string(GetId()));
    }
    void Draw(QPainter& dc) override {
        ++draws;
        // The origin is the item's corner: (0, 0) to (width, height) is the item.
        drawOrigin = dc.transform().map(QPoint(0, 0));
        dc.fillRect(QRect(0, 0, Width(), Height()), m_color);
    }
    void OnMouseEnter() override {
        ++enters;
        if (m_log) m_log->push_back("enter " + std::to_string(GetId()));
    }
    void OnMouseLeave() override {
        ++leaves;
        if (m_log) m_log->push_back("leave " + std::to_string(GetId()));
    }

    int draws = 0;
    int enters = 0;
    int leaves = 0;
    QPoint drawOrigin;

private:
    QColor m_color;
    std::vector<std::string>* m_log;
};

// Records the window's own notifications.
class RecordingWindow : public CWidgetWindow {
public:
    void OnDrawBackground(QPainter& dc, int left, int top, int right, int bottom) override {
        backgrounds.push_back(CWidgetRect(left, top, right, bottom));
        dc.fillRect(QRect(left, top, right - left, bottom - top), background);
    }
    int OnItemPressed(CWidgetItem* item) override {
        pressed.push_back(item ? item->GetId() : -1);
        return pressResult;
    }
    void OnItemReleased(CWidgetItem* item, int x, int y, bool inside) override {
        released.push_back(Release{item ? item->GetId() : -1, x, y, inside});
        CWidgetWindow::OnItemReleased(item, x, y, inside);
    }
    void OnItemClick(CWidgetItem* item) override {
        clicks.push_back(item ? item->GetId() : -1);
        if (removeOnClick) RemoveItem(item->GetId());
    }

    struct Release {
        int id;
        int x;
        int y;
        bool inside;
        bool operator==(const Release&) const = default;
    };
    std::vector<CWidgetRect> backgrounds;
    std::vector<int> pressed;
    std::vector<Release> released;
    std::vector<int> clicks;
    int pressResult = 0;
    bool removeOnClick = false;
    QColor background = Qt::darkGray;
};

inline void SendMouse(QWidget* w, QEvent::Type type, int x, int y, Qt::MouseButton button,
                      Qt::MouseButtons buttons) {
    const QPointF local(x, y);
    QMouseEvent event(type, local, w->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}
inline void MoveTo(QWidget* w, int x, int y) {
    SendMouse(w, QEvent::MouseMove, x, y, Qt::NoButton, Qt::NoButton);
}
inline void DragTo(QWidget* w, int x, int y) {
    SendMouse(w, QEvent::MouseMove, x, y, Qt::NoButton, Qt::LeftButton);
}
inline void PressAt(QWidget* w, int x, int y) {
    SendMouse(w, QEvent::MouseButtonPress, x, y, Qt::LeftButton, Qt::LeftButton);
}
inline void DoubleClickAt(QWidget* w, int x, int y) {
    SendMouse(w, QEvent::MouseButtonDblClick, x, y, Qt::LeftButton, Qt::LeftButton);
}
inline void ReleaseAt(QWidget* w, int x, int y) {
    SendMouse(w, QEvent::MouseButtonRelease, x, y, Qt::LeftButton, Qt::NoButton);
}
inline void LeaveWindow(QWidget* w) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(w, &event);
}

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

// Runs the event loop until the condition holds. The limit only keeps a broken build from
// hanging the suite; no check depends on how long anything takes.

// Keeps the event loop running for a while (to see that something does NOT happen).
inline void PumpFor(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}
