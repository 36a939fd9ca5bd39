#pragma once
// Shared set-up of the dialog tests: one QApplication, one temporary data folder for the whole
// program (the settings object lives as long as the process), the staged skin archive.
#include <QApplication>
#include <QList>
#include <QPair>
#include <QTest>
#include <QTimer>

#include <functional>
#include <ostream>

#include "app_config.h"
#include "support/qt_print.h"
#include "platform/skin/skin_archive.h"
#include "platform/skin/skin_common.h"
#include "platform/skin/skin_controls.h"
#include "platform/skin/skin_window.h"
#include "support/temp_root.h"
#include "support/test_app.h"



inline QString StagedResources() { return QStringLiteral(GLIMMORA_STAGE_DIR "/resources"); }

inline void UseStagedSkins() {
    TestApp();
    skin::SetResourceArchive(StagedResources(), QStringLiteral("res.zip"));
}

// The visible top-level window of type T, if any.
template <class T>
T* FindShown() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = dynamic_cast<T*>(w); t && t->isVisible()) return t;
    return nullptr;
}

// Runs `drive` on the window of type T once its modal loop runs; `run` starts the loop.
template <class T>
int DriveModal(const std::function<int()>& run, const std::function<void(T*)>& drive) {
    bool driven = false;
    QTimer::singleShot(0, [&] {
        T* w = FindShown<T>();
        if (!w) return;
        driven = true;
        drive(w);
    });
    const int code = run();
    if (!driven) ADD_FAILURE() << "the dialog never showed";
    return code;
}

// Children of a type (the controls have no meta-object, so findChildren<T> cannot tell them apart).
template <class T>
QList<T*> ChildrenOf(QWidget* w) {
    QList<T*> out;
    for (QWidget* c : w->findChildren<QWidget*>())
        if (auto* t = dynamic_cast<T*>(c)) out.append(t);
    return out;
}

// A real mouse click in the middle of a named control.
inline bool ClickControl(skin::CSkinWindow* w, const QString& name) {
    skin::CControlUI* c = w->FindControl(name);
    if (!c) return false;
    QTest::mouseClick(c, Qt::LeftButton, {}, c->rect().center());
    return true;
}

// An owner that records the messages menus and lists post to it; a QWidget one stands in for
// an owner window.
template <class Base>
class MessageRecorderOf : public Base {
public:
    bool event(QEvent* e) override {
        if (e->type() == skin::CWindowMessageEvent::EventType()) {
            auto* m = static_cast<skin::CWindowMessageEvent*>(e);
            got.append({m->message, m->wParam});
            return true;
        }
        return Base::event(e);
    }
    QList<QPair<unsigned, qintptr>> got;
};
using MessageRecorder = MessageRecorderOf<QObject>;
