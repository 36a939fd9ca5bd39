// The small modal dialogs driven through their buttons, check boxes and options.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "platform/system/folders.h"
#include "platform/system/profile_file.h"
#include "popup_dialog/small_dialogs.h"
#include "popup_fixture.h"

namespace {

// The settings object outlives each test, so SetUp puts back every flag the dialogs may change.
// The wheel action starts at 99, which is neither turn pages (0) nor zoom (1), so a stored choice
// can be told from an untouched value.
class DialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseStagedSkins();
        CAppConfig& c = CAppConfig::Instance();
        c.show_delete_confirm = true;
        c.default_viewer_start_tip = true;
        c.mouse_wheel_action = 99;
        c.show_wheel_favorite = true;
    }
    // A click toggles the box, so it is sent only when the state differs from the wanted one, and
    // the result is read back. A failed ASSERT leaves just this helper, not the calling test.
    static void SetCheck(skin::CSkinWindow* w, const QString& name, bool on) {
        auto* box = w->FindControlAs<skin::COptionUI>(name);
        ASSERT_NE(box, nullptr) << name.toStdString();
        if (box->IsSelected() != on) ClickControl(w, name);
        ASSERT_EQ(box->IsSelected(), on);
    }
};

// One round of a yes/no style dialog: whether "notip" is ticked, the name of the control that ends
// it, the expected DoModal result and the expected setting afterwards.
struct ConfirmCase {
    bool tick;
    const char* button;
    int code;
    bool flagAfter;
};

// Ticking "notip" counts only together with "ok". With the tick set, "ok" returns 1 and clears the
// flag, while "cancel" and "cls" return 2 and leave it true.
TEST_F(DialogsTest, DeleteConfirmationOnlyOkWithNotipClearsTheQuestion) {
    const ConfirmCase cases[] = {
        {true, "ok", 1, false}, {false, "ok", 1, true}, {true, "cancel", 2, true}, {true, "cls", 2, true}, {false, "cls", 2, true},
    };
    for (const ConfirmCase& c : cases) {
        SCOPED_TRACE(std::string(c.button) + (c.tick ? " ticked" : ""));
        // Needed in every round: the first case leaves the flag false, and the second expects to
        // find it true.
        CAppConfig::Instance().show_delete_confirm = true;
        DlgDeleteConfirm2 dlg;
        // DoModal does not return until the dialog ends, so the clicks are passed as a second
        // function that works on the open window. The button click comes last because it ends the
        // dialog.
        const int code = DriveModal<DlgDeleteConfirm2>([&] { return dlg.DoModal(); }, [&](DlgDeleteConfirm2* w) {
            SetCheck(w, QStringLiteral("notip"), c.tick);
            ClickControl(w, QString::fromLatin1(c.button));
        });
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(CAppConfig::Instance().show_delete_confirm, c.flagAfter);
    }
}

// Unlike the delete question, a tick here is kept whichever way the dialog ends: "cancel" with a
// tick returns 2 and still turns the start prompt off.
TEST_F(DialogsTest, DefaultViewerPromptHonoursNotipOnEveryButton) {
    const ConfirmCase cases[] = {
        {true, "ok", 1, false}, {false, "ok", 1, true}, {true, "cancel", 2, false}, {true, "cls", 2, false}, {false, "cancel", 2, true},
    };
    for (const ConfirmCase& c : cases) {
        SCOPED_TRACE(std::string(c.button) + (c.tick ? " ticked" : ""));
        CAppConfig::Instance().default_viewer_start_tip = true;
        DlgSetDefaultViewer2 dlg;
        const int code = DriveModal<DlgSetDefaultViewer2>([&] { return dlg.DoModal(); }, [&](DlgSetDefaultViewer2* w) {
            SetCheck(w, QStringLiteral("notip"), c.tick);
            ClickControl(w, QString::fromLatin1(c.button));
        });
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(CAppConfig::Instance().default_viewer_start_tip, c.flagAfter);
    }
}

// Both ways of leaving this dialog return 1, so the result code cannot tell them apart; the stored
// action does. Picking "zoom" and then clicking "cls" stores 0, not 1.
TEST_F(DialogsTest, WheelQuestionStoresTheChoiceAndTheCloseBoxMeansTurnPages) {
    struct Case {
        const char* pick;  // option clicked before the button
        bool keepAsking;   // untick "notip"
        const char* button;
        int action;
        bool favoriteAfter;
    } cases[] = {
        {"zoom", false, "ok", 1, false},
        {"zoom", true, "ok", 1, true},
        {"turnpage", false, "ok", 0, false},
        {"zoom", false, "cls", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pick) + " " + c.button);
        CAppConfig::Instance().mouse_wheel_action = 99;
        CAppConfig::Instance().show_wheel_favorite = true;
        // Declared outside the inner block so that the result is still available once the dialog
        // has been destroyed.
        int code = 0;
        {
            DlgMouseWheelFavorite2 dlg;
            // The global pointer refers to the dialog from construction on, before DoModal runs,
            // and must be null again after the block ends.
            EXPECT_EQ(g_pDlgMouseWheelFavorite, &dlg);
            code = DriveModal<DlgMouseWheelFavorite2>([&] { return dlg.DoModal(); }, [&](DlgMouseWheelFavorite2* w) {
                // opening state: turn pages, do not ask again
                EXPECT_TRUE(w->FindControlAs<skin::COptionUI>(QStringLiteral("turnpage"))->IsSelected());
                EXPECT_FALSE(w->FindControlAs<skin::COptionUI>(QStringLiteral("zoom"))->IsSelected());
                EXPECT_TRUE(w->FindControlAs<skin::COptionUI>(QStringLiteral("notip"))->IsSelected());
                ClickControl(w, QString::fromLatin1(c.pick));
                // "notip" starts ticked, so only the cases that keep asking touch it; the others
                // leave it ticked and expect show_wheel_favorite to become false.
                if (c.keepAsking) SetCheck(w, QStringLiteral("notip"), false);
                ClickControl(w, QString::fromLatin1(c.button));
            });
        }
        EXPECT_EQ(g_pDlgMouseWheelFavorite, nullptr);
        EXPECT_EQ(code, 1);
        EXPECT_EQ(CAppConfig::Instance().mouse_wheel_action, c.action);
        EXPECT_EQ(CAppConfig::Instance().show_wheel_favorite, c.favoriteAfter);
        // written to the file at once
        EXPECT_EQ(platform::GetProfileString(QStringLiteral("app"), QStringLiteral("mouse_wheel_action"), QString(), 32,
                                             CAppConfig::ConfigPath()),
                  QString::number(c.action));
    }
}

TEST_F(DialogsTest, AboutShowsTheVersionAndOpensTheAgreementPagesOfTheConfiguredHost) {
    QList<QUrl> opened;
    auto saved = DlgAbout2::UrlOpener();
    // Replaces the opener so that links are recorded and no browser starts. The lambda refers to
    // the local list, so the saved opener has to be put back before this test returns.
    DlgAbout2::UrlOpener() = [&](const QUrl& u) {
        opened.append(u);
        return true;
    };
    // The last host is not empty, so its links are visible, yet it contains a path and a query and
    // clicking them must open nothing. That is why the expected host is kept apart from the
    // configured one.
    struct Case {
        QString host;
        QString wantHost;  // empty: nothing may be opened
    } cases[] = {
        {QString(), QString()},
        {QStringLiteral("pages.example.org"), QStringLiteral("pages.example.org")},
        {QStringLiteral("evil.example/other?x="), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host.toStdString());
        opened.clear();
        platform::MakeFolder(platform::DataFolder());
        // Written before the dialog is built, so that the dialog finds this round's host in the
        // settings file.
        ASSERT_TRUE(platform::WriteProfileString(QStringLiteral("app"), QStringLiteral("agreement_host"), c.host,
                                                 CAppConfig::ConfigPath()));
        DlgAbout2 dlg;
        const int code = DriveModal<DlgAbout2>([&] { return dlg.DoModal(); }, [&](DlgAbout2* w) {
            const QString version = w->FindControl(QStringLiteral("version_desc"))->GetText();
            EXPECT_EQ(version, QStringLiteral("版本信息：") + QStringLiteral(GLIMMORA_VERSION_TEXT));
            // links are shown exactly when there is a host to send them to
            EXPECT_EQ(w->FindControl(QStringLiteral("license"))->IsVisible(), !c.host.isEmpty());
            EXPECT_EQ(w->FindControl(QStringLiteral("privacy"))->IsVisible(), !c.host.isEmpty());
            EXPECT_TRUE(w->FindControl(QStringLiteral("copyright_desc"))->IsVisible());
            EXPECT_FALSE(w->FindControl(QStringLiteral("copyright_desc"))->GetText().isEmpty());
            // Clicked even when the link is hidden: with no host, this checks that a hidden link
            // opens nothing.
            ClickControl(w, QStringLiteral("license"));
            ClickControl(w, QStringLiteral("privacy"));
            ClickControl(w, QStringLiteral("cls"));
        });
        EXPECT_EQ(code, 2);
        if (c.wantHost.isEmpty()) {
            EXPECT_TRUE(opened.isEmpty());
        } else {
            // Stops the test before the indexing below if the count is wrong. The order is that of
            // the clicks: user agreement first, privacy second.
            ASSERT_EQ(opened.size(), 2);
            EXPECT_EQ(opened[0].toString(), QStringLiteral("https://%1/glimmora/useragreement.html").arg(c.wantHost));
            EXPECT_EQ(opened[1].toString(), QStringLiteral("https://%1/glimmora/privacy_agreement.html").arg(c.wantHost));
        }
    }
    DlgAbout2::UrlOpener() = saved;
}

}  // namespace
