// Delete and open with as the commands run them: the confirmation decides, the file goes to
// the Trash of the user's data folder and the folder list names the next picture; a file that
// cannot go to the Trash stays, and the user reads why. Our chooser lists the private desktop's
// programs and starts the chosen one with the file.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include "app_config.h"
#include "basic_lib/shell_actions.h"
#include "basic_lib/shell_texts.h"
#include "folder/folder_list_instance.h"
#include "popup_dialog/dlg_open_with.h"
#include "popup_dialog/message_box.h"
#include "popup_dialog/popup_fixture.h"
#include "popup_dialog/program_list_ui.h"
#include "popup_dialog/small_dialogs.h"
#include "support/event_pump.h"
#include "support/private_desktop.h"
#include "support/private_session_bus.h"
#include "support/test_service.h"

namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs `action`, then pumps events until `done`; once a window of type T shows meanwhile (in a
// modal loop the action or an answer from the bus starts), `drive` runs on it. `shown` tells
// whether it ever showed.
template <class T>
bool DriveWhile(const std::function<void()>& action, const std::function<bool()>& done,
                const std::function<void(T*)>& drive, bool* shown = nullptr) {
    bool driven = false;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (driven) return;
        if (T* w = FindShown<T>()) {
            driven = true;
            drive(w);
        }
    });
    timer.start();
    action();
    const bool ok = PumpUntil([&] { return driven || done(); });
    if (shown) *shown = driven;
    return ok;
}

// The XDG folders and the session bus are read once per process (GIO, the Trash, Qt D-Bus), so
// one desktop and one private bus serve all tests; the services on it come and go per test.
class ShellActionsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_desktop = new PrivateDesktop(SharedRoot().path() + "/desktop");
        s_desktop->ApplyToProcess();
        s_bus = new PrivateSessionBus(SharedRoot().path() + "/bus");
        qputenv("DBUS_SESSION_BUS_ADDRESS", s_bus->Address().toLocal8Bit());
        qunsetenv("XDG_CURRENT_DESKTOP");  // the generic helpers, not a desktop's own
        UseStagedSkins();
    }
    static void TearDownTestSuite() {
        delete s_bus;
        delete s_desktop;
    }
    void SetUp() override {
        ASSERT_TRUE(s_desktop->IsReady());
        ASSERT_FALSE(s_bus->Address().isEmpty());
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
    static inline PrivateSessionBus* s_bus = nullptr;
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

TEST_F(ShellActionsTest, ShowInFolderAsksTheFileManagerAndSaysSoWhenNothingCanShowIt) {
    const QString folder = Folder("shown", "b.png");
    const QString record = SharedRoot().path() + "/file-manager.txt";
    {
        TestService fileManager("file_manager", s_bus->Address(), {record});
        ASSERT_TRUE(fileManager.Serving());
        // A failure box here would wait for a click for ever: close it and fail instead.
        bool failureShown = false;
        EXPECT_TRUE(DriveWhile<CMessageBox>([&] { EXPECT_TRUE(ShowInFolder(nullptr, folder + "/b.png")); },
                                            [&] { return QFileInfo::exists(record + ".done"); },
                                            [&](CMessageBox* box) { ClickControl(box, QStringLiteral("right_btn")); },
                                            &failureShown));
        ASSERT_FALSE(failureShown) << "the file manager on the bus did not answer";
        EXPECT_EQ(ReadAll(record).split('\n').value(0), QUrl::fromLocalFile(folder + "/b.png").toEncoded());
    }
    // No file manager on the bus, and this platform opens no folders (the end-to-end test has
    // the desktop's program for folders): the user is told.
    QString told;
    bool shown = false;
    EXPECT_TRUE(DriveWhile<CMessageBox>([&] { EXPECT_TRUE(ShowInFolder(nullptr, folder + "/b.png")); },
                                        [&] { return shown; }, [&](CMessageBox* box) {
        shown = true;
        for (CLabelUI2* label : ChildrenOf<CLabelUI2>(box)) told += label->GetText();
        ClickControl(box, QStringLiteral("right_btn"));
    }));
    EXPECT_EQ(told, GetShellActionText(ShellActionText::ShowFolderFailed));
}

TEST_F(ShellActionsTest, OpenWithUsesTheDesktopsChooserAndOursWhereItHasNone) {
    const QString folder = Folder("portal", "a.png");
    const QString picture = folder + "/a.png";
    const struct {
        const char* response;  // what the portal answers; null: no portal on the bus
        bool oursShown;
    } cases[] = {{"0", false}, {"1", false}, {"2", true}, {nullptr, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.response ? c.response : "no portal");
        const QString record = SharedRoot().path() + "/portal-" + (c.response ? c.response : "none") + ".txt";
        std::unique_ptr<TestService> portal;
        if (c.response) {
            portal = std::make_unique<TestService>("portal", s_bus->Address(), QStringList{record, c.response});
            ASSERT_TRUE(portal->Serving());
        }
        // Our chooser ends the wait; without it, the portal's answer and a while after it, in which
        // a chooser that came late would still show.
        bool shown = false;
        QElapsedTimer sinceAnswer;
        const auto answeredAWhileAgo = [&] {
            if (!c.response || !QFileInfo::exists(record + ".done")) return false;
            if (!sinceAnswer.isValid()) sinceAnswer.start();
            return sinceAnswer.elapsed() > 300;
        };
        EXPECT_TRUE(DriveWhile<DlgOpenWith2>([&] { EXPECT_TRUE(OpenWith(nullptr, picture)); }, answeredAWhileAgo,
                                             [&](DlgOpenWith2* w) { ClickControl(w, QStringLiteral("cancel")); },
                                             &shown));
        EXPECT_EQ(shown, c.oursShown);
        if (c.response) {
            const QByteArray asked = ReadAll(record);
            EXPECT_TRUE(asked.contains("\nask=true\n")) << asked.constData();
            // The descriptor handed over is the shown file itself.
            EXPECT_TRUE(asked.contains("\ncontent=" + ReadAll(picture) + "\n"));
        }
    }
}
