// The main window offscreen: where its children go, full screen and Escape, keys, drops.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QThread>

#include "app_config.h"
#include "decode/current_image_state.h"
#include "folder/folder_list_instance.h"
#include "folder/current_folder_image.h"
#include "image_view/wnd_main_image_view.h"
#include "mainwnd/taviseldlg.h"
#include "main_window_fixture.h"
#include "support/exit_sequence.h"
#include "support/qt_print.h"
#include "support/temp_root.h"
#include "toolbar/wnd_main_toolbar.h"
#include "view_render/view_render.h"

namespace {

// SetUp writes both settings again before each test, because CAppConfig is one object for the
// whole process and a test that moves the toolbar would otherwise change the next one. The tests
// build their window after this.
class MainWindowTest : public MainWindowFixture {
protected:
    void SetUp() override {
        CAppConfig::Instance().toolbar_dock = true;
        CAppConfig::Instance().last_position = "100_100_1300_900";
    }
};

}  // namespace

TEST_F(MainWindowTest, ViewAndToolbarBandsFollowTheDockSetting) {
    // Each round builds a new window after writing the setting, so it checks the layout a window
    // starts with, not a change while it is open.
    for (bool bottom : {true, false}) {
        CAppConfig::Instance().toolbar_dock = bottom;
        CTaviselDlg window;
        window.show();
        Pump();
        const int h = window.height();
        const QRect view = window.ImageView()->geometry();
        const QRect bar = window.Toolbar()->geometry();
        // QRect::bottom() is the last row inside, hence the + 1. With h = 800 the docked bar
        // covers rows 738 to 797, leaving two free below it, and the view ends where the bar
        // begins. At the top the bar covers 33 to 92 and the view runs from 93 to the lower edge.
        if (bottom) {
            EXPECT_EQ(view.top(), 31);
            EXPECT_EQ(view.bottom() + 1, h - 62);
            EXPECT_EQ(bar.top(), h - 62);
            EXPECT_EQ(bar.height(), 60);
        } else {
            EXPECT_EQ(view.top(), 93);
            EXPECT_EQ(view.bottom() + 1, h);
            EXPECT_EQ(bar.top(), 33);
            EXPECT_EQ(bar.bottom() + 1, 93);
        }
        EXPECT_EQ(view.width(), window.width());
    }
}

TEST_F(MainWindowTest, EnterTogglesFullScreenEscapeLeavesItAndOutsideEndsTheWindow) {
    CTaviselDlg window;
    window.show();
    Pump();
    Key(window.ImageView(), Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_TRUE(window.IsFullScreen());
    Key(window.ImageView(), Qt::Key_Escape, Qt::NoModifier, "\x1b");
    EXPECT_FALSE(window.IsFullScreen());
    EXPECT_TRUE(window.isVisible());
    // The same key now goes to the window itself, which is no longer in full screen. Rejected
    // below rules out an ending through accept().
    Key(&window, Qt::Key_Escape, Qt::NoModifier, "\x1b");
    EXPECT_FALSE(window.isVisible()) << "Escape outside full screen ends the window";
    EXPECT_EQ(window.result(), QDialog::Rejected);
}

TEST_F(MainWindowTest, TheCaptionIsGlimmoraWithoutAPictureAndTheTitleWithOne) {
    // QImage::save makes no folders, so writeFile first creates the path with an empty file that
    // the real picture then replaces. The pixels stay unset; only the 40x30 size is checked.
    const QString picture = m_root.writeFile("pics/one.png", QByteArray());
    QImage(40, 30, QImage::Format_RGB32).save(picture);
    CTaviselDlg window;
    window.show();
    Pump();
    EXPECT_EQ(window.windowTitle(), "Glimmora");
    window.OpenPath(picture);
    Pump();
    EXPECT_TRUE(window.windowTitle().startsWith("one.png ( 40x30")) << window.windowTitle().toStdString();
}

TEST_F(MainWindowTest, OnlyDroppedPicturesAreOpened) {
    const QString text = m_root.writeFile("pics/notes.txt", "hello");
    const QString picture = m_root.writeFile("pics/dropped.png", QByteArray());
    QImage(8, 8, QImage::Format_RGB32).save(picture);
    CTaviselDlg window;
    window.show();
    Pump();
    // A good picture always follows the path under test. If the window went on to the second file
    // after refusing the first, the picture would open and the checks below would see it.
    auto drop = [&](const QString& path) {
        window.OpenDroppedFiles({QUrl::fromLocalFile(path), QUrl::fromLocalFile(picture)});
        Pump();
    };
    // The refused drops come before the accepted one, since they are recognised by a path that is
    // still empty.
    drop(text);
    EXPECT_TRUE(CCurrentImageState::Instance().GetPath().isEmpty()) << "only the first file counts, and it is no picture";
    drop(m_root.path() + "/pics");
    EXPECT_TRUE(CCurrentImageState::Instance().GetPath().isEmpty()) << "a folder is no picture";
    drop(picture);
    EXPECT_TRUE(CCurrentImageState::Instance().GetPath().endsWith("dropped.png"));
}

TEST_F(MainWindowTest, WheelChoicesOfTheMainMenuSetTheSetting) {
    CTaviselDlg window;
    window.OnCommand(21700);
    EXPECT_EQ(CAppConfig::Instance().mouse_wheel_action, 0);
    EXPECT_FALSE(CAppConfig::Instance().show_wheel_favorite);
    window.OnCommand(21701);
    EXPECT_EQ(CAppConfig::Instance().mouse_wheel_action, 1);
    // SetUp left toolbar_dock true, so this command has to change it and the next one has to
    // change it back.
    window.OnCommand(21750);
    EXPECT_FALSE(CAppConfig::Instance().toolbar_dock);
    window.OnCommand(21751);
    EXPECT_TRUE(CAppConfig::Instance().toolbar_dock);
}

TEST_F(MainWindowTest, HomeEndPageKeysF11AndCtrl0) {
    QStringList paths;
    // The names tell number order from plain text order: text order would be a1, a10, a2 and End
    // would land on a2.
    for (const char* name : {"a1.png", "a2.png", "a10.png"}) {
        paths << m_root.writeFile(QStringLiteral("pics/") + name, QByteArray());
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        image.save(paths.back());
    }
    CAppConfig::Instance().last_position = "100_100_900_700";
    CTaviselDlg window;
    window.show();
    Pump();
    window.OpenPath(paths[1]);
    const auto collected = [] {
        const CCurrentFolderImage& list = GetCurrentFolderImage();
        return !list.IsCollecting() && list.GetCount() == 3;
    };
    // The folder list is still being collected after OpenPath returns, and the keys below need all
    // three names. The wait sleeps at most 400 times 5 ms, about two seconds, besides the event
    // handling.
    for (int i = 0; i < 400 && !collected(); ++i) { Pump(); QThread::msleep(5); };
    ASSERT_TRUE(collected());
    const auto current = [] { return QFileInfo(CCurrentImageState::Instance().GetPath()).fileName(); };
    // Each step starts where the one before it ended, so the order matters. The repeated End and
    // Home show that the list stops at its ends instead of wrapping round.
    struct Step { int key; const char* expected; } steps[] = {
        {Qt::Key_End, "a10.png"}, {Qt::Key_End, "a10.png"}, {Qt::Key_Home, "a1.png"}, {Qt::Key_Home, "a1.png"},
        {Qt::Key_PageDown, "a2.png"}, {Qt::Key_PageUp, "a1.png"},
    };
    for (const Step& s : steps) {
        Key(window.ImageView(), s.key);
        EXPECT_EQ(current(), QString::fromLatin1(s.expected)) << std::hex << s.key;
    }

    Key(window.ImageView(), Qt::Key_F11);
    EXPECT_TRUE(window.IsFullScreen());
    Key(window.ImageView(), Qt::Key_F11);
    EXPECT_FALSE(window.IsFullScreen());

    const CViewRender* view = window.ImageView()->GetView();
    ASSERT_NE(view, nullptr);
    Key(window.ImageView(), Qt::Key_Plus, Qt::NoModifier, "+");
    Key(window.ImageView(), Qt::Key_Plus, Qt::NoModifier, "+");
    // Without a ratio that differs from the fitted one, Ctrl+0 would have nothing to undo and the
    // next check would prove nothing.
    ASSERT_NE(view->GetRatio(), view->GetFitRatio());
    Key(window.ImageView(), Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(view->GetRatio(), view->GetFitRatio());
    Key(window.ImageView(), Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(view->GetRatio(), view->GetFitRatio()) << "fitting a fitted picture keeps it fitted";
}
