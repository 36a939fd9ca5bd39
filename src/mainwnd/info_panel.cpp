#include "mainwnd/info_panel.h"

#include "mainwnd/main_accelerators.h"
#include "mainwnd/main_command.h"
#include "platform/skin/skin_window.h"
#include "popup_dialog/wnd_show_exif2.h"
#include "toolbar/wnd_main_toolbar.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>

namespace {

// The toolbar's handle on the window: destroying it destroys the window.
class InfoPanel final : public wnd_main_toolbar::IInfoWindow {
public:
    explicit InfoPanel(WndMainToolbar& toolbar) {
        QWidget* main = skin::MainWindow() ? skin::MainWindow() : toolbar.window();
        m_window = new WndShowExif2(main);
        QPointer<QWidget> target(main);
        // Closing always goes through the toolbar's toggle, like a click on the button.
        m_window->SetCloseRequest([target] { PostMainCommand(target, main_cmd::kInfo); });
        // The viewer's keys go on to the main window as if typed there (held arrows are folded
        // there); queued, as Tab destroys this window.
        m_window->SetKeyHandler([target](const QKeyEvent& key) {
            if (!target || !AcceleratorCommand(key)) return false;
            QCoreApplication::postEvent(target, new QKeyEvent(key.type(), key.key(), key.modifiers(), key.text(),
                                                              key.isAutoRepeat(), ushort(key.count())));
            return true;
        });
    }
    ~InfoPanel() override { delete m_window.data(); }
    void CreateAt(const QRect& button) override {
        if (m_window) m_window->CreateAt(button);
    }
    void MoveAt(const QRect& button) override {
        if (m_window) m_window->MoveAt(button);
    }

private:
    QPointer<WndShowExif2> m_window;
};

}  // namespace

void RegisterInfoPanel() {
    wnd_main_toolbar::SetInfoWindowFactory(
        [](WndMainToolbar& toolbar) -> std::unique_ptr<wnd_main_toolbar::IInfoWindow> {
            return std::make_unique<InfoPanel>(toolbar);
        });
}
