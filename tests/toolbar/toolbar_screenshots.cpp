// Shows the toolbar (1600 wide), the menu bar button and both logos over the dark canvas so
// their look can be checked by eye; scripts/screenshots_toolbar.sh takes the screenshot.
// Runs from a folder that holds (links to) the staged resources/ and locales/.
//
//   glimmora_toolbar_screenshots <milliseconds before quitting>
#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include "app_config.h"
#include "decode/current_image_state.h"
#include "toolbar/wnd_main_logo.h"
#include "toolbar/wnd_main_menubar.h"
#include "toolbar/wnd_main_toolbar.h"

namespace {

// The main window's look: caption strip and toolbar band in 0x272727, the view between.
class Canvas : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0x27, 0x27, 0x27));
        p.fillRect(QRect(0, 31, width(), 40), QColor(0x1E, 0x1E, 0x1E));
        p.setPen(QColor(0x80, 0x80, 0x80));
        p.drawText(QRect(0, 31, width(), 40), Qt::AlignCenter, QStringLiteral("the picture would be here"));
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int lifetime = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 5000;
    CAppConfig::Instance();

    QTemporaryDir dir;
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(0x40, 0x80, 0xC0));
    const QString path = dir.filePath("shown.png");
    picture.save(path);

    Canvas window;
    window.setWindowTitle(QStringLiteral("toolbar"));
    window.setGeometry(0, 0, 1600, 340);

    auto* logoLarge = new WndMainLogo;
    logoLarge->Create(&window, WndMainLogo::kLargeRect);
    logoLarge->SetLarge(true);

    auto* menubar = new WndMainMenubar;
    menubar->Create(&window, CWidgetRect(1510, 0, 1540, 30));

    // No picture: everything but the folder buttons disabled (no folder list here: those too).
    auto* idle = new WndMainToolbar;
    idle->Create(&window, CWidgetRect(0, 71, 1600, 131));
    idle->UpdateButtons();

    // A picture shown and zoomed: the fit face, one button hot, the information and
    // enhancement buttons active.
    CCurrentImageState::Instance().Open(path);
    auto* busy = new WndMainToolbar;
    busy->Create(&window, CWidgetRect(0, 141, 1600, 201));
    busy->UpdateButtons();
    busy->ToggleActualSizeButton();
    busy->FindItem(wnd_main_toolbar::kCmdZoomIn)->SetHot(true);
    busy->FindItem(wnd_main_toolbar::kCmdInfo)->SetActive(true);
    busy->FindItem(wnd_main_toolbar::kCmdEnhance)->SetActive(true);

    // The small logo and the menu button's four faces.
    auto* logoSmall = new WndMainLogo;
    logoSmall->Create(&window, WndMainLogo::kSmallRect);
    logoSmall->SetLarge(false);
    logoSmall->move(11, 230);
    for (int i = 0; i < 4; ++i) {
        auto* m = new WndMainMenubar;
        m->Create(&window, CWidgetRect(100 + i * 40, 226, 130 + i * 40, 256));
        CWidgetItem* b = m->FindItem(WndMainMenubar::kCmdMainMenu);
        b->SetHot(i == 1);
        b->SetActive(i == 2);
        b->SetEnabled(i != 3);
    }
    window.show();

    // The tooltip of a toolbar button, asked for the way the mouse would.
    QTimer::singleShot(800, [busy] {
        const QPoint at = busy->FindItem(wnd_main_toolbar::kCmdRotateLeft)->GetRect().ToQRect().center();
        QHelpEvent help(QEvent::ToolTip, at, busy->mapToGlobal(at));
        QApplication::sendEvent(busy, &help);
    });
    QTimer::singleShot(lifetime, &app, &QApplication::quit);
    return app.exec();
}
