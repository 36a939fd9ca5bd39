// The settings dialog from the real main window, offscreen: F5 opens it on its first page, the
// lock-screen request on its lock-screen page (or switches an open one there), a second F5 opens
// no second dialog, and a change that needs it shows the picture again after the dialog closes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QTimer>

#include "app_config.h"
#include "decode/current_image_state.h"
#include "main_window_fixture.h"
#include "mainwnd/taviseldlg.h"
#include "platform/skin/skin_archive.h"
#include "platform/skin/skin_list.h"
#include "popup_dialog/dlg_setting2.h"

namespace {

class SettingsCommandTest : public MainWindowFixture {
protected:
    static void SetUpTestSuite() {
        MainWindowFixture::SetUpTestSuite();
        skin::SetResourceArchive(QStringLiteral(GLIMMORA_STAGE_DIR "/resources"), QStringLiteral("res.zip"));
    }
    void SetUp() override { CAppConfig::Instance().last_position = "10_10_770_570"; }
    QString WritePicture() {
        QImage img(160, 120, QImage::Format_RGB32);
        img.fill(qRgb(200, 120, 40));
        const QString path = m_root.writeFile(QStringLiteral("pics/a.png"), QByteArray());
        img.save(path);
        return path;
    }
    static DlgSetting2* ShownDialog() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<DlgSetting2*>(w); d && d->isVisible()) return d;
        return nullptr;
    }
    static int PageOf(DlgSetting2* d) { return d->FindControlAs<skin::CTabLayoutUI>(QStringLiteral("pages"))->GetCurSel(); }
    static int CountDialogs() {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<DlgSetting2*>(w) && w->isVisible()) ++n;
        return n;
    }
    // Runs `drive` once the dialog the window opens runs its modal loop (looked for a while, so a
    // dialog that never comes fails the test instead of hanging it).
    static void WhenShown(std::function<void(DlgSetting2*)> drive, bool* driven, int triesLeft = 300) {
        QTimer::singleShot(10, [drive, driven, triesLeft] {
            if (DlgSetting2* d = ShownDialog()) {
                *driven = true;
                drive(d);
            } else if (triesLeft > 0) {
                WhenShown(drive, driven, triesLeft - 1);
            }
        });
    }
    static void Click(DlgSetting2* d, const char* name) {
        skin::CControlUI* c = d->FindControl(QString::fromLatin1(name));
        QTest::mouseClick(c, Qt::LeftButton, {}, c->rect().center());
    }
};

TEST_F(SettingsCommandTest, F5AndTheLockScreenRequestOpenTheDialogOnceAtTheirPages) {
    CTaviselDlg window;
    window.show();
    Pump();
    bool driven = false;
    WhenShown(
        [&](DlgSetting2* d) {
            EXPECT_EQ(PageOf(d), setting_page::kGeneral);
            Key(&window, Qt::Key_F5);  // no second dialog
            EXPECT_EQ(CountDialogs(), 1);
            skin::PostWindowMessage(&window, main_msg::kLockscreenSet, 0, 0);
            Pump();
            EXPECT_EQ(PageOf(d), setting_page::kLockScreen);
            EXPECT_EQ(CountDialogs(), 1);
            Click(d, "cls");
        },
        &driven);
    Key(&window, Qt::Key_F5);
    EXPECT_TRUE(driven);
    EXPECT_EQ(CountDialogs(), 0);

    driven = false;
    WhenShown(
        [&](DlgSetting2* d) {
            EXPECT_EQ(PageOf(d), setting_page::kLockScreen);
            Click(d, "cls");
        },
        &driven);
    skin::PostWindowMessage(&window, main_msg::kLockscreenSet, 0, 0);
    Pump();
    QTest::qWait(50);
    EXPECT_TRUE(driven);
}

TEST_F(SettingsCommandTest, OnlyChangesThatNeedItShowThePictureAgain) {
    CTaviselDlg window;
    window.show();
    Pump();
    window.OpenPath(WritePicture());
    Pump();
    const struct {
        const char* control;
        int page;
        bool reloaded;
    } cases[] = {{"confirm_del", setting_page::kHabits, false}, {"long_graph", setting_page::kHabits, true}};
    for (const auto& c : cases) {
        const CWICImageLoaderPtr before = CCurrentImageState::Instance().GetPicture();
        ASSERT_TRUE(before);
        bool driven = false;
        WhenShown(
            [&](DlgSetting2* d) {
                d->FindControlAs<skin::CListUI>(QStringLiteral("page_list"))->SelectItem(c.page);
                Click(d, c.control);
                Click(d, "cls");
            },
            &driven);
        Key(&window, Qt::Key_F5);
        Pump();
        EXPECT_TRUE(driven);
        EXPECT_EQ(CCurrentImageState::Instance().GetPicture() != before, c.reloaded) << c.control;
    }
}

}  // namespace
