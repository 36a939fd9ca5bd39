#pragma once
// How the child windows reach the main window's command table: command ids (20000, 21000, ...)
// are posted to the top-level window, which carries them out once the current event is done.
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

class IMainCommandTarget {
public:
    virtual ~IMainCommandTarget() = default;
    // Carries out one command of the command table.
    virtual void OnCommand(int id) = 0;
};

// Posts a command to the window that holds `from`; nothing when that is not a main window.
inline void PostMainCommand(QWidget* from, int id) {
    QWidget* top = from ? from->window() : nullptr;
    auto* target = dynamic_cast<IMainCommandTarget*>(top);
    if (!target) return;
    QPointer<QWidget> alive(top);
    QMetaObject::invokeMethod(
        top, [alive, target, id] { if (alive) target->OnCommand(id); }, Qt::QueuedConnection);
}
