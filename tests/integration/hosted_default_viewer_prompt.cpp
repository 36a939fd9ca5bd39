// The main window's part: the start-up check that finds the viewer is not the default, the
// prompt it leads to, and the switches of the menu and of message 0x8202, with a recording
// stand-in of the association component beside this test program.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include "app_config.h"
#include "integration/association_choices.h"
#include "mainwnd/main_accelerators.h"
#include "mainwnd/taviseldlg.h"
#include "popup_dialog/popup_fixture.h"
#include "popup_dialog/small_dialogs.h"
#include "support/wait_limits.h"
#include "recorded_calls.h"

namespace {

class DefaultViewerPrompt : public ::testing::Test {
protected:
    void SetUp() override {
        UseStagedSkins();
        m_record = SharedRoot().path() + "/calls.txt";
        QFile::remove(m_record);
        qputenv("TESSALY_RECORD", m_record.toUtf8());
        // The answer 0 with the tip on is what leads to the prompt. The setting starts as true so
        // that a later false can only come from the check.
        qputenv("TESSALY_ANSWER", "0");
        CAppConfig& c = CAppConfig::Instance();
        c.default_viewer_start_tip = true;
        c.set_default_viewer = true;
        c.user_set_default_viewer = false;
        c.last_position = "100_100_1300_900";
    }
    // The type choices lie in the program folder, which outlasts a single test, and the declining
    // test leaves its file in place on purpose.
    void TearDown() override { DeleteUserAssocFile(); }
    QStringList Calls() const { return RecordedCalls(m_record); }
    // Clicks `button` of the prompt once it shows; counts the prompts that showed.
    void AnswerPrompt(const char* button) {
        // Polls from the event loop, since the prompt appears some time after the window is shown;
        // ticks before that do nothing.
        auto* poll = new QTimer(qApp);
        poll->start(20);
        QObject::connect(poll, &QTimer::timeout, [this, poll, button] {
            DlgSetDefaultViewer2* prompt = FindShown<DlgSetDefaultViewer2>();
            if (!prompt || prompt == m_answered) return;
            m_answered = prompt;
            ++m_prompts;
            // A second request while the prompt is open must not open another one.
            EXPECT_TRUE(skin::PostWindowMessage(FindShown<CTaviselDlg>(), 0x8200, 0, 0));
            // The delay lets the 0x8200 posted above be handled while the prompt is still open.
            // With the prompt as context, the click is dropped if the dialog is gone by then.
            QTimer::singleShot(50, prompt, [prompt, button] { ClickControl(prompt, QString::fromLatin1(button)); });
            poll->deleteLater();
        });
    }

    QString m_record;
    // Used only for comparison and as a sign that a prompt came; the dialog may already be
    // destroyed, so it must not be dereferenced.
    DlgSetDefaultViewer2* m_answered = nullptr;
    int m_prompts = 0;
};

}  // namespace

TEST_F(DefaultViewerPrompt, AgreeingRegistersTheWholeViewerAndDropsTheTypeChoices) {
    CAssociationChoices choices;
    choices.RecordChoice("png", true);
    ASSERT_TRUE(QFile::exists(UserAssocFilePath()));
    AnswerPrompt("ok");
    CTaviselDlg window;
    window.show();
    // Waits for the last call expected; the exact comparison after it also shows that the png
    // choice was never sent on its own.
    ASSERT_TRUE(PumpUntil([&] { return Calls().contains("SetDefaultImageViewer 0"); })) << Calls().join(", ").toStdString();
    EXPECT_EQ(Calls(), (QStringList{"IsAssociationOK", "SetDefaultImageViewer 0"}));
    EXPECT_EQ(m_prompts, 1);
    EXPECT_FALSE(QFile::exists(UserAssocFilePath()));
    EXPECT_TRUE(CAppConfig::Instance().set_default_viewer);
    EXPECT_TRUE(CAppConfig::Instance().user_set_default_viewer);
}

TEST_F(DefaultViewerPrompt, DecliningChangesNothingButTheSetting) {
    CAssociationChoices choices;
    choices.RecordChoice("png", true);
    AnswerPrompt("cancel");
    CTaviselDlg window;
    window.show();
    // No prompt is shown before it opens either, so m_answered is needed to tell "closed again"
    // from "not yet there".
    ASSERT_TRUE(PumpUntil([&] { return m_answered && !FindShown<DlgSetDefaultViewer2>(); }));
    // Gives a late call or message the chance to arrive before the test claims that nothing else
    // happened.
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(Calls(), QStringList{"IsAssociationOK"});
    EXPECT_TRUE(QFile::exists(UserAssocFilePath()));
    EXPECT_FALSE(CAppConfig::Instance().set_default_viewer) << "the check's answer";
    EXPECT_FALSE(CAppConfig::Instance().user_set_default_viewer);
}

TEST_F(DefaultViewerPrompt, TheMenuToggleAndMessage0x8202SwitchTheViewer) {
    qputenv("TESSALY_ANSWER", "1");
    CTaviselDlg window;
    window.show();
    ASSERT_TRUE(PumpUntil([&] { return Calls().contains("IsAssociationOK"); }));
    ASSERT_TRUE(PumpUntil([&] { return CAppConfig::Instance().set_default_viewer; }));
    // Drops the start-up check's line so that the record holds the three switches alone.
    QFile::remove(m_record);

    // The first toggle switches off although user_set_default_viewer is already false, so
    // set_default_viewer decides the direction.
    window.OnCommand(main_cmd::kDefaultViewer);
    EXPECT_FALSE(CAppConfig::Instance().set_default_viewer);
    EXPECT_FALSE(CAppConfig::Instance().user_set_default_viewer);
    window.OnCommand(main_cmd::kDefaultViewer);
    EXPECT_TRUE(CAppConfig::Instance().user_set_default_viewer);
    skin::PostWindowMessage(&window, 0x8202, 0, 0);
    // The message is posted, not handled on the spot like the two commands, so its call has to be
    // awaited. It finds the viewer switched on and turns it off, which gives off, on, off.
    ASSERT_TRUE(PumpUntil([&] { return Calls().size() == 3; }));
    EXPECT_EQ(Calls(), (QStringList{"UnInstall 2147483649", "SetDefaultImageViewer 0", "UnInstall 2147483649"}));
    EXPECT_FALSE(CAppConfig::Instance().user_set_default_viewer);
    EXPECT_EQ(m_prompts, 0);
}
