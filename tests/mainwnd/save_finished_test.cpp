// The main window's end of a background save (message 0x8205) and the save commands without a
// picture: the toolbar comes back, a failure is reported in the program's message box, the
// saving tip goes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <memory>

#include "app_config.h"
#include "decode/current_image_state.h"
#include "image_view/wnd_main_image_view.h"
#include "lang/language.h"
#include "mainwnd/main_accelerators.h"
#include "mainwnd/taviseldlg.h"
#include "platform/skin/skin_archive.h"
#include "platform/skin/skin_window.h"
#include "popup_dialog/message_box.h"
#include "support/qt_print.h"
#include "support/test_app.h"
#include "toolbar/wnd_main_toolbar.h"

namespace {

// No real save runs here: SavingShown puts the window in the state of a running save and Finish
// posts the message that ends it. ShownDuring watches which dialogs appear meanwhile.
class SaveFinishedTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        TestApp();
        ASSERT_EQ(ChooseLanguageFile(QStringLiteral("en.ini")), QStringLiteral("en.ini")) << LocalesFolder().toStdString();
        skin::SetResourceArchive(QStringLiteral(GLIMMORA_STAGE_DIR "/resources"), QStringLiteral("res.zip"));
    }
    void SetUp() override {
        // The skin layer is handed a plain pointer while the unique_ptr keeps ownership, so
        // TearDown clears that pointer before it destroys the window.
        m_window = std::make_unique<CTaviselDlg>();
        skin::SetMainWindow(m_window.get());
        m_window->show();
        Pump();
    }
    void TearDown() override {
        skin::SetMainWindow(nullptr);
        m_window.reset();
    }
    // A save is running: the tip shows and the toolbar is off, as the resize command leaves them.
    void SavingShown() {
        m_window->ImageView()->ShowSavingTip();
        m_window->Toolbar()->setEnabled(false);
        // Proves the tip was there, so that finding none later means it was removed.
        ASSERT_NE(m_window->ImageView()->FindItem(main_view::kItemSaving), nullptr);
    }
    void Finish(qintptr ok) {
        // The message is posted, so nothing happens until Pump handles it. The result travels in
        // the first parameter: 1 for a saved file, 0 for a failure.
        skin::PostWindowMessage(m_window.get(), main_msg::kSaveFinished, ok, 0);
        Pump();
    }
    static void Pump() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    // Every skinned window shown within `run`, by class.
    static QStringList ShownDuring(const std::function<void()>& run, const std::function<void(skin::CSkinWindow*)>& answer) {
        QStringList shown;
        QTimer watch;
        // The timer fires in whatever event loop `run` is in, including that of a modal box, which
        // is how a box gets answered while `run` still waits for it. A window that `answer` leaves
        // open is listed again at each tick; a closed one is skipped.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* s = dynamic_cast<skin::CSkinWindow*>(w); s && s->isVisible() && !s->IsClosed()) {
                    shown << s->GetWindowClassName();
                    answer(s);
                }
        });
        watch.start(20);
        run();
        return shown;
    }
    std::unique_ptr<CTaviselDlg> m_window;
};

TEST_F(SaveFinishedTest, ASuccessGivesTheToolbarBackAndRemovesTheTip) {
    SavingShown();
    // Nothing should appear; the answer is there so that an unexpected box is closed and listed
    // instead of holding up the test.
    const QStringList shown = ShownDuring([&] { Finish(1); }, [](skin::CSkinWindow* w) { w->Close(2); });
    EXPECT_TRUE(shown.isEmpty()) << shown.join(' ').toStdString();
    EXPECT_TRUE(m_window->Toolbar()->isEnabled());
    EXPECT_EQ(m_window->ImageView()->FindItem(main_view::kItemSaving), nullptr);
}

TEST_F(SaveFinishedTest, AFailureShowsTheSaveErrorCentredInTheProgramsMessageBox) {
    SavingShown();
    QString text, align;
    const QStringList shown = ShownDuring(
        [&] { Finish(0); },
        [&](skin::CSkinWindow* w) {
            // Text and alignment are copied out before Close, while the label surely exists. With
            // several labels the last one found would count.
            for (QWidget* c : w->findChildren<QWidget*>())
                if (auto* label = dynamic_cast<CLabelUI2*>(c)) {
                    text = label->GetText();
                    align = label->GetAlignment();
                }
            w->Close(1);
        });
    EXPECT_EQ(shown, QStringList({"CMessageBox"}));
    EXPECT_EQ(text, GetLanguageText(QStringLiteral("FILE"), QStringLiteral("SAVE_ERROR")));
    // The comparison above would also hold if both texts were empty, so this check is needed
    // beside it.
    EXPECT_FALSE(text.isEmpty());
    EXPECT_EQ(align, QStringLiteral("center"));
    EXPECT_TRUE(m_window->Toolbar()->isEnabled());
    EXPECT_EQ(m_window->ImageView()->FindItem(main_view::kItemSaving), nullptr);
}

TEST_F(SaveFinishedTest, ResizeAndSaveAsDoNothingWithoutAPicture) {
    // The picture belongs to a process-wide object; if one were loaded, the commands below would
    // have something to work on.
    ASSERT_FALSE(CCurrentImageState::Instance().GetPicture());
    const QStringList shown = ShownDuring(
        [&] {
            m_window->OnCommand(main_cmd::kResize);
            m_window->OnCommand(main_cmd::kSaveAs);
            Pump();
        },
        [](skin::CSkinWindow* w) { w->Close(2); });
    EXPECT_TRUE(shown.isEmpty()) << shown.join(' ').toStdString();
    // ShownDuring sees skinned windows only, so Qt's own file dialog is looked for separately by
    // its class name.
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(w->inherits("QFileDialog") && w->isVisible());
    // A resize that had started would have left the toolbar off.
    EXPECT_TRUE(m_window->Toolbar()->isEnabled());
}

}  // namespace
