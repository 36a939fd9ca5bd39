// Delete and open with as the commands run them: the confirmation decides, the file goes to
// the Trash of the user's data folder and the folder list names the next picture; a file that
// cannot go to the Trash stays, and the user reads why. Our chooser lists the private desktop's
// programs and starts the chosen one with the file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include "app_config.h"
#include "basic_lib/shell_actions.h"
#include "folder/folder_list_instance.h"
#include "popup_dialog/dlg_open_with.h"
#include "popup_dialog/message_box.h"
#include "popup_dialog/popup_fixture.h"
#include "popup_dialog/program_list_ui.h"
#include "popup_dialog/small_dialogs.h"
#include "support/event_pump.h"
#include "support/private_desktop.h"

namespace {

// The XDG folders are read once per process (GIO, the Trash), so one desktop serves all tests.
class ShellActionsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_desktop = new PrivateDesktop(SharedRoot().path() + "/desktop");
        s_desktop->ApplyToProcess();
        UseStagedSkins();
    }
    static void TearDownTestSuite() { delete s_desktop; }
    void SetUp() override {
        ASSERT_TRUE(s_desktop->IsReady());
        CAppConfig::Instance().show_delete_confirm = false;
    }
    void TearDown() override { GetCurrentFolderImage().Reset(); }

    // Three pictures in a folder of their own, collected by the folder list with `current` shown.
    QString Folder(const QString& name, const QString& current) {
        const QString folder = SharedRoot().path() + "/" + name;
        QDir().mkpath(folder);
        for (const char* file : {"a.png", "b.png", "c.png"})
            EXPECT_TRUE(QImage(4, 4, QImage::Format_RGB32).save(folder + "/" + file, "PNG"));
        GetCurrentFolderImage().CollectFolder(0, folder + "/" + current);
        EXPECT_TRUE(PumpUntil([] { return !GetCurrentFolderImage().IsCollecting(); }));
        return folder;
    }
    static QString Trashed(const QString& name) { return s_desktop->DataHome() + "/Trash/files/" + name; }

    static inline PrivateDesktop* s_desktop = nullptr;
};

}  // namespace

TEST_F(ShellActionsTest, DeletingWithoutTheQuestionTrashesTheFileAndNamesTheNextPicture) {
    const QString folder = Folder("plain", "b.png");
    const DeleteOutcome outcome = DeletePicture(nullptr, folder + "/b.png");
    EXPECT_TRUE(outcome.deleted);
    EXPECT_EQ(outcome.next, folder + "/c.png");
    EXPECT_FALSE(QFileInfo::exists(folder + "/b.png"));
    EXPECT_TRUE(QFileInfo::exists(Trashed("b.png")));
    EXPECT_TRUE(QFileInfo::exists(s_desktop->DataHome() + "/Trash/info/b.png.trashinfo"));
}

TEST_F(ShellActionsTest, TheQuestionDecidesAndOnlyItsDeleteButtonDeletes) {
    const QString folder = Folder("asked", "c.png");
    CAppConfig::Instance().show_delete_confirm = true;
    const struct {
        const char* button;
        bool deleted;
    } cases[] = {{"cancel", false}, {"cls", false}, {"ok", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        const bool deleted = DriveModal<DlgDeleteConfirm2>(
                                 [&] { return int(DeletePicture(nullptr, folder + "/c.png").deleted); },
                                 [&](DlgDeleteConfirm2* w) { ClickControl(w, QString::fromLatin1(c.button)); }) == 1;
        EXPECT_EQ(deleted, c.deleted);
        EXPECT_EQ(QFileInfo::exists(folder + "/c.png"), !c.deleted);
    }
    // The last picture was deleted: the one before it takes its place.
    EXPECT_EQ(GetCurrentFolderImage().GetCurrentPath(), folder + "/b.png");
}

TEST_F(ShellActionsTest, AFileWhoseFileSystemHasNoTrashStaysAndTheUserReadsWhy) {
    // Memory-backed system folders get no Trash (GIO refuses them), like a read-only disk.
    QTemporaryDir shm(QStringLiteral("/dev/shm/glimmora-test-XXXXXX"));
    if (!shm.isValid()) GTEST_SKIP() << "no /dev/shm here";
    const QString picture = shm.path() + "/kept.png";
    ASSERT_TRUE(QImage(4, 4, QImage::Format_RGB32).save(picture, "PNG"));
    QString shown;
    const int deleted = DriveModal<CMessageBox>([&] { return int(DeletePicture(nullptr, picture).deleted); },
                                                [&](CMessageBox* box) {
                                                    for (CLabelUI2* label : ChildrenOf<CLabelUI2>(box))
                                                        shown += label->GetText();
                                                    ClickControl(box, QStringLiteral("right_btn"));
                                                });
    EXPECT_EQ(deleted, 0);
    EXPECT_TRUE(QFileInfo::exists(picture));
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown.contains(QStringLiteral("Trash"), Qt::CaseInsensitive) || shown.contains(QStringLiteral("回收站")))
        << shown.toStdString();
}

TEST_F(ShellActionsTest, AFileThatIsGoneIsNotDeletedNorShownToOpen) {
    const QString missing = SharedRoot().path() + "/gone/none.png";
    EXPECT_FALSE(DeletePicture(nullptr, missing).deleted);
    EXPECT_FALSE(ShowInFolder(nullptr, missing));
    EXPECT_FALSE(OpenWith(nullptr, missing));
}

TEST_F(ShellActionsTest, OurChooserListsTheProgramsOfTheTypeAndStartsTheChosenOne) {
    const QString folder = Folder("open with", "a.png");
    QStringList rows;
    const bool started = DriveModal<DlgOpenWith2>([&] { return int(OpenWithOurChooser(nullptr, folder + "/a.png")); },
                                                  [&](DlgOpenWith2* w) {
                                                      for (const platform::ProgramChoice& p : w->Programs()) rows << p.name;
                                                      // The second row, then "open".
                                                      auto* list = w->FindControlAs<CProgramListUI>("app_list");
                                                      ASSERT_NE(list, nullptr);
                                                      const QPoint row1(20, list->GetRowHeight() * 3 / 2);
                                                      QTest::mouseClick(list, Qt::LeftButton, {}, row1);
                                                      ClickControl(w, QStringLiteral("open"));
                                                  }) == 1;
    EXPECT_EQ(rows, QStringList({"Test Viewer", "Test Paint"}));
    EXPECT_TRUE(started);
    EXPECT_EQ(s_desktop->LaunchedWith("test-paint"), folder + "/a.png");
}

TEST_F(ShellActionsTest, CancellingOurChooserStartsNothing) {
    const QString folder = Folder("cancelled", "a.png");
    const int started = DriveModal<DlgOpenWith2>([&] { return int(OpenWithOurChooser(nullptr, folder + "/a.png")); },
                                                 [&](DlgOpenWith2* w) { ClickControl(w, QStringLiteral("cancel")); });
    EXPECT_EQ(started, 0);
    EXPECT_TRUE(s_desktop->LaunchedWith("test-viewer", 300).isEmpty());
}
