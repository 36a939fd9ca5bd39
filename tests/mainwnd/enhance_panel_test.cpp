// The enhancement button of the real main window, offscreen: the panel it opens, what closing
// the panel without a choice leaves, and the frames after a choice.
#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>

#include <random>

#include "app_config.h"
#include "decode/current_image_state.h"
#include "folder/current_folder_image.h"
#include "folder/folder_list_instance.h"
#include "image/obj_image.h"
#include "image/view_effect.h"
#include "image_view/wnd_main_image_view.h"
#include "main_window_fixture.h"
#include "mainwnd/taviseldlg.h"
#include "platform/skin/skin_archive.h"
#include "popup_dialog/effect_wnd.h"
#include "toolbar/wnd_main_toolbar.h"
#include "view_render/pre_render.h"
#include "view_render/view_render.h"

namespace {

// Drives the enhancement panel through a real main window: each test opens the first of three
// generated pictures, sends keys or panel messages, and reads back the view, the toolbar button
// and the stored effect number. The settings singleton is shared by the whole process, so it is
// filled before a window is built and its effect is cleared afterwards. Frames are compared with
// copies taken before the choice, which makes the order of capture, choice and comparison matter.
class EnhancePanelTest : public MainWindowFixture {
protected:
    // Hides the base fixture's static function of the same name, so that one has to be called
    // explicitly.
    static void SetUpTestSuite() {
        MainWindowFixture::SetUpTestSuite();
        skin::SetResourceArchive(QStringLiteral(GLIMMORA_STAGE_DIR "/resources"), QStringLiteral("res.zip"));
    }
    void SetUp() override {
        CAppConfig::Instance().toolbar_dock = true;
        CAppConfig::Instance().last_position = "10_10_770_570";  // inside the offscreen screen
        CAppConfig::Instance().current_effect = 0;
    }
    // A test that stops early may leave effect 3 set, and the next window would then start with
    // it.
    void TearDown() override { CAppConfig::Instance().current_effect = 0; }
    // The main window showing the first of three pictures of a folder.
    void OpenFirst(CTaviselDlg& window) {
        const QString first = WritePictures();
        window.show();
        Pump();
        window.OpenPath(first);
        Pump();
    }
    // Textured pictures small enough to be fitted at once.
    QString WritePictures() {
        // One generator with a fixed seed runs through all three files, so the noise repeats from
        // run to run yet differs between pictures. A flat picture would not do, since sharpening
        // needs local contrast to change pixels.
        std::mt19937 rng(5);
        QString first;
        for (const char* name : {"p1.png", "p2.png", "p3.png"}) {
            QImage img(320, 200, QImage::Format_RGB32);
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, qRgb(rng() & 255, (x + y) & 255, (rng() % 64) + 96));
            const QString path = m_root.writeFile(QStringLiteral("pics/") + name, QByteArray());
            img.save(path);
            if (first.isEmpty()) first = path;
        }
        return first;
    }
    static CEffectWnd* ShownPanel() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* panel = dynamic_cast<CEffectWnd*>(w); panel && panel->isVisible()) return panel;
        return nullptr;
    }
    // A copy of the complete fit frame on show.
    static FCObjImage FitFrame(CTaviselDlg& window) {
        // Polls for about a second at least, fetching the view anew each round because choosing an
        // effect replaces it. On a timeout the empty image makes SamePixels return false when
        // passed as its first argument.
        for (int i = 0; i < 200; ++i) {
            const CViewRender* view = window.ImageView()->GetView();
            if (view && view->GetPreRender())
                if (const FCObjImage* frame = view->GetPreRender()->GetFrameBitmap(true)) return FCObjImage(*frame);
            Pump();
            QThread::msleep(5);
        }
        return {};
    }
    static bool SamePixels(const FCObjImage& a, const FCObjImage& b) {
        if (!a.IsValid() || a.Width() != b.Width() || a.Height() != b.Height() || a.ColorBits() != b.ColorBits())
            return false;
        // Compares row by row and only the pixel bytes, so padding at the end of a row cannot
        // cause a mismatch: 320 pixels at 32 bits compare 1280 bytes.
        for (int y = 0; y < a.Height(); ++y)
            if (std::memcmp(a.GetBits(y), b.GetBits(y), std::size_t(a.Width()) * std::size_t(a.ColorBits() / 8)) != 0)
                return false;
        return true;
    }
    void WaitForFolder() {
        CCurrentFolderImage& list = GetCurrentFolderImage();
        // Waiting for the end of collecting alone is not enough, as the list might not have been
        // started yet; the count must reach 3 too.
        for (int i = 0; i < 400 && (list.IsCollecting() || list.GetCount() != 3); ++i) {
            Pump();
            QThread::msleep(5);
        }
        ASSERT_EQ(list.GetCount(), 3);
    }
};

}  // namespace

TEST_F(EnhancePanelTest, ThePanelOpensAboveTheButtonAndClosingItWithoutAChoiceChangesNothing) {
    CTaviselDlg window;
    OpenFirst(window);
    WndMainToolbar* toolbar = window.Toolbar();
    const QRect button = toolbar->ButtonScreenRect(wnd_main_toolbar::kCmdEnhance);
    // zoomed in: a rebuilt view would be fitted again
    Key(window.ImageView(), Qt::Key_Plus, Qt::NoModifier, "+");
    const CViewRender* view = window.ImageView()->GetView();
    ASSERT_NE(view, nullptr);
    const float zoomed = view->GetRatio();
    // Without this difference the ratio check at the end could not tell a kept view from a
    // rebuilt, refitted one.
    ASSERT_NE(zoomed, view->GetFitRatio());

    Key(window.ImageView(), Qt::Key_E, Qt::ControlModifier);
    CEffectWnd* panel = ShownPanel();
    ASSERT_NE(panel, nullptr);
    // The offset is from the button's top left corner: a button at (300, 500) puts the panel at
    // (200, 374).
    EXPECT_EQ(panel->GetClientRectOnScreen().topLeft(), button.topLeft() + QPoint(-100, -126));
    EXPECT_TRUE(toolbar->FindButton(wnd_main_toolbar::kCmdEnhance)->IsActive());

    panel->SendMessage(skin::kMsgKillFocus, 0, 0);  // a click outside takes the focus away
    Pump();
    EXPECT_EQ(ShownPanel(), nullptr);
    EXPECT_FALSE(toolbar->HasEnhanceWindow());
    EXPECT_FALSE(toolbar->FindButton(wnd_main_toolbar::kCmdEnhance)->IsActive());
    EXPECT_EQ(CAppConfig::Instance().current_effect, 0);
    ASSERT_EQ(window.ImageView()->GetView(), view);
    EXPECT_EQ(view->GetRatio(), zoomed) << "the view was not rebuilt";
}

TEST_F(EnhancePanelTest, ChoosingSharperRebuildsTheViewAndTheNextPictureComesSharpened) {
    CTaviselDlg window;
    OpenFirst(window);
    // The arrow keys need the neighbouring pictures in the folder list.
    WaitForFolder();
    const FCObjImage plainFirst = FitFrame(window);
    Key(window.ImageView(), Qt::Key_Right);
    const FCObjImage plainSecond = FitFrame(window);
    // Back to the first picture, so the effect is chosen there and the second is reached with it
    // already on.
    Key(window.ImageView(), Qt::Key_Left);
    ASSERT_TRUE(plainFirst.IsValid() && plainSecond.IsValid());

    Key(window.ImageView(), Qt::Key_E, Qt::ControlModifier);
    CEffectWnd* panel = ShownPanel();
    ASSERT_NE(panel, nullptr);
    skin::CControlUI* hd = panel->FindControl(QStringLiteral("hd"));
    ASSERT_NE(hd, nullptr);
    // The tag is the effect number: the same 3 is expected in the settings and passed to
    // ApplyEffect below.
    EXPECT_EQ(hd->GetTag(), 3);
    panel->SendNotify(hd, QStringLiteral("click"));
    Pump();
    EXPECT_EQ(ShownPanel(), nullptr);
    EXPECT_EQ(CAppConfig::Instance().current_effect, 3);
    EXPECT_TRUE(window.Toolbar()->FindButton(wnd_main_toolbar::kCmdEnhance)->IsActive());

    // ApplyEffect works in place, so it gets copies; plainSecond must stay untouched for the last
    // comparison.
    FCObjImage sharpFirst(plainFirst), sharpSecond(plainSecond);
    view_effect::ApplyEffect(3, sharpFirst);
    view_effect::ApplyEffect(3, sharpSecond);
    EXPECT_TRUE(SamePixels(FitFrame(window), sharpFirst)) << "the shown picture is rebuilt sharpened";
    Key(window.ImageView(), Qt::Key_Right);
    EXPECT_TRUE(SamePixels(FitFrame(window), sharpSecond)) << "the next picture comes sharpened";

    // the button again: the enhancement is off, the picture as it is
    Key(window.ImageView(), Qt::Key_E, Qt::ControlModifier);
    // With an effect on, the same shortcut switches it off at once instead of opening the panel.
    EXPECT_EQ(ShownPanel(), nullptr);
    EXPECT_EQ(CAppConfig::Instance().current_effect, 0);
    EXPECT_FALSE(window.Toolbar()->FindButton(wnd_main_toolbar::kCmdEnhance)->IsActive());
    EXPECT_TRUE(SamePixels(FitFrame(window), plainSecond));
}
