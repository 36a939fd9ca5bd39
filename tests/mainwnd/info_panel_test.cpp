// The information window of the real main window, offscreen: Tab, the toolbar's button and
// the close box open and close it through one toggle, it follows the pictures and the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QTest>

#include "app_config.h"
#include "decode/current_image_state.h"
#include "image_view/wnd_main_image_view.h"
#include "main_window_fixture.h"
#include "mainwnd/taviseldlg.h"
#include "platform/skin/skin_archive.h"
#include "popup_dialog/imginfo_rows.h"
#include "popup_dialog/wnd_show_exif2.h"
#include "toolbar/wnd_main_toolbar.h"

namespace {

using wnd_main_toolbar::kCmdInfo;

class InfoPanelTest : public MainWindowFixture {
protected:
    static void SetUpTestSuite() {
        MainWindowFixture::SetUpTestSuite();
        skin::SetResourceArchive(QStringLiteral(GLIMMORA_STAGE_DIR "/resources"), QStringLiteral("res.zip"));
    }
    void SetUp() override {
        CAppConfig::Instance().toolbar_dock = true;
        CAppConfig::Instance().last_position = "10_10_760_560";
    }
    // The main window showing the first of two pictures of a folder.
    void OpenFirst(CTaviselDlg& window) {
        QString first;
        for (const char* name : {"p1.png", "p2.jpg"}) {
            QImage img(120, 80, QImage::Format_RGB32);
            img.fill(QColor(90, 120, 150));
            const QString path = m_root.writeFile(QStringLiteral("pics/") + name, QByteArray());
            ASSERT_TRUE(img.save(path));
            if (first.isEmpty()) first = path;
        }
        window.show();
        Pump();
        window.OpenPath(first);
        Pump();
    }
    static WndShowExif2* Shown() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* info = dynamic_cast<WndShowExif2*>(w); info && info->isVisible()) return info;
        return nullptr;
    }
    static QString Row(const WndShowExif2* w, const char* name) {
        skin::CControlUI* c = w->FindControl(QString::fromLatin1(name));
        return c ? c->GetText() : QString();
    }
    static bool InfoButtonActive(const CTaviselDlg& window) { return window.Toolbar()->FindButton(kCmdInfo)->IsActive(); }
    static void ExpectClosed(const CTaviselDlg& window) {
        EXPECT_EQ(Shown(), nullptr);
        EXPECT_FALSE(window.Toolbar()->HasInfoWindow());
        EXPECT_FALSE(InfoButtonActive(window));
        EXPECT_FALSE(CAppConfig::Instance().info_window_flag);
    }
};

}  // namespace

TEST_F(InfoPanelTest, TabOpensTheWindowAndTabInTheWindowClosesIt) {
    CTaviselDlg window;
    OpenFirst(window);
    ExpectClosed(window);
    Key(window.ImageView(), Qt::Key_Tab, Qt::NoModifier, "\t");
    WndShowExif2* info = Shown();
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(InfoButtonActive(window));
    EXPECT_EQ(Row(info, "name"), QStringLiteral("p1"));
    EXPECT_EQ(Row(info, "size"), QStringLiteral("120 * 80"));
    EXPECT_EQ(info->GetOwner(), &window);

    // the window has the focus now: the viewer's Tab still closes it
    Key(info, Qt::Key_Tab, Qt::NoModifier, "\t");
    ExpectClosed(window);
    // and again: a new window with fresh rows
    Key(window.ImageView(), Qt::Key_Tab, Qt::NoModifier, "\t");
    ASSERT_NE(Shown(), nullptr);
    EXPECT_EQ(Row(Shown(), "name"), QStringLiteral("p1"));
    Key(window.ImageView(), Qt::Key_Tab, Qt::NoModifier, "\t");
    ExpectClosed(window);
}

TEST_F(InfoPanelTest, TheToolbarButtonOpensItAndTheCloseBoxClosesItThroughTheToggle) {
    CTaviselDlg window;
    OpenFirst(window);
    WndMainToolbar* toolbar = window.Toolbar();
    QTest::mouseClick(toolbar, Qt::LeftButton, {}, toolbar->FindItem(kCmdInfo)->GetRect().ToQRect().center());
    Pump();
    WndShowExif2* info = Shown();
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(InfoButtonActive(window));
    const QRect button = toolbar->ButtonScreenRect(kCmdInfo);
    // above the toolbar at the bottom, inside the screen
    EXPECT_EQ(info->GetClientRectOnScreen().topLeft(),
              imginfo::InfoWindowTopLeft(button, info->GetClientSize(), true, window.screen()->availableGeometry()));

    skin::CControlUI* close = info->FindControl(QStringLiteral("cls"));
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
    Pump();
    ExpectClosed(window);
}

TEST_F(InfoPanelTest, SteppingToTheNextPictureRewritesTheRows) {
    CTaviselDlg window;
    OpenFirst(window);
    Key(window.ImageView(), Qt::Key_Tab, Qt::NoModifier, "\t");
    WndShowExif2* info = Shown();
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(Row(info, "type"), QStringLiteral("PNG"));
    for (int i = 0; i < 200 && Row(info, "name") != QLatin1String("p2"); ++i) {
        if (i % 50 == 0) Key(info, Qt::Key_Right);  // the arrow reaches the viewer through the window
        Pump();
    }
    EXPECT_EQ(Row(info, "name"), QStringLiteral("p2"));
    EXPECT_EQ(Row(info, "type"), QStringLiteral("JPG"));
    EXPECT_EQ(Shown(), info) << "the same window, not a new one";
}

TEST_F(InfoPanelTest, MovingTheMainWindowMovesIt) {
    CAppConfig::Instance().toolbar_dock = false;  // toolbar at the top: the window opens below it
    CTaviselDlg window;
    OpenFirst(window);
    Key(window.ImageView(), Qt::Key_Tab, Qt::NoModifier, "\t");
    WndShowExif2* info = Shown();
    ASSERT_NE(info, nullptr);
    // far enough left that the window beside the right-hand button fits on the 800-pixel screen
    window.move(-250, 40);
    Pump();
    QRect button = window.Toolbar()->ButtonScreenRect(kCmdInfo);
    ASSERT_LE(button.left() + info->GetClientSize().width(), window.screen()->availableGeometry().right() + 1);
    EXPECT_EQ(info->GetClientRectOnScreen().topLeft(), QPoint(button.left(), button.bottom() + 1));
    const QPoint before = info->GetClientRectOnScreen().topLeft();
    window.move(window.pos() + QPoint(-20, 30));
    Pump();
    EXPECT_EQ(info->GetClientRectOnScreen().topLeft(), before + QPoint(-20, 30));

    // a wider window moves the right-hand button, and the window with it
    window.resize(window.size() + QSize(10, 0));
    Pump();
    button = window.Toolbar()->ButtonScreenRect(kCmdInfo);
    EXPECT_EQ(info->GetClientRectOnScreen().topLeft(), QPoint(button.left(), button.bottom() + 1));
    EXPECT_EQ(button.left(), before.x() - 20 + 10);
}
