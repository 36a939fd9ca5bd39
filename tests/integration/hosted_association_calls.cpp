// What the viewer hands the association component, seen by a recording stand-in of it that
// lies beside this test program: the settings dialog's choices, the whole-viewer switch and the
// start-up check with its mutex.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include "app/app_ids.h"
#include "app_config.h"
#include "integration/association_choices.h"
#include "integration/file_association.h"
#include "integration/start_default_viewer_check.h"
#include "ipc/ipc_message_mgr.h"
#include "ipc/test_tray_end.h"
#include "platform/skin/skin_common.h"
#include "platform/system/named_mutex.h"
#include "platform/system/profile_file.h"
#include "support/qt_print.h"
#include "support/test_app.h"
#include "support/wait_limits.h"
#include "recorded_calls.h"

namespace {

// Notes the window messages posted to it.
class MessageSink : public QObject {
public:
    // Keeps only the skin's window messages, in arrival order, and reports them handled; other
    // events take QObject's normal path, so timers or deferred deletes never show up in the list.
    bool event(QEvent* e) override {
        if (e->type() != skin::CWindowMessageEvent::EventType()) return QObject::event(e);
        got.append(static_cast<skin::CWindowMessageEvent*>(e)->message);
        return true;
    }
    QList<unsigned> got;
};

class AssociationCalls : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        m_record = SharedRoot().path() + "/calls.txt";
        m_assoc = SharedRoot().path() + "/user_assoc.ini";
        QFile::remove(m_record);
        QFile::remove(m_assoc);
        qputenv("TESSALY_RECORD", m_record.toUtf8());
        qunsetenv("TESSALY_ANSWER");
        qunsetenv("TESSALY_HOLD");
    }
    QStringList Calls() const { return RecordedCalls(m_record); }
    // A key that was never written reads as "-", which keeps it apart from the stored "1" (ticked)
    // and "x" (unticked).
    QString Assoc(const char* key) const { return platform::GetProfileString("app", key, "-", 16, m_assoc); }
    QString m_record;
    QString m_assoc;
};

}  // namespace

TEST_F(AssociationCalls, UntickingJpgRecordsTheWholeFamilyInMapOrder) {
    CAssociationChoices choices(m_assoc);
    EXPECT_TRUE(choices.IsEmpty());
    // One unticked type writes four keys. The file stores "x" for it while the record handed to
    // the component says ":0", and the record is sorted by extension, not by the order of the
    // choices.
    choices.RecordChoice("jpg", false);
    for (const char* e : {"jpg", "jpeg", "jfif", "jpe"}) EXPECT_EQ(Assoc(e), "x") << e;
    EXPECT_EQ(choices.AssociationRecord(), "|jfif:0||jpe:0||jpeg:0||jpg:0|");

    // The extension's case does not matter: "PNG" ends up as "png" in the record. The later "JPE"
    // choice replaces the four ":0" entries with ":1" and adds no second entry for them.
    choices.RecordChoice("PNG", true);
    choices.RecordChoice("gif", true);
    choices.RecordChoice("JPE", true);  // any member brings the whole family along
    EXPECT_EQ(Assoc("png"), "1");
    EXPECT_EQ(Assoc("jpeg"), "1");
    EXPECT_EQ(choices.AssociationRecord(), "|gif:1||jfif:1||jpe:1||jpeg:1||jpg:1||png:1|");
    EXPECT_TRUE(Calls().isEmpty()) << "nothing reaches the component before the dialog goes";

    // Closing sends the whole record in a single call, so the earlier unticking of jpg, since
    // overruled, never reaches the component.
    choices.ApplyOnClose();
    EXPECT_EQ(Calls(), QStringList{"SetAssociation |gif:1||jfif:1||jpe:1||jpeg:1||jpg:1||png:1|"});
}

TEST_F(AssociationCalls, ADialogClosedWithoutChangesCallsNothing) {
    CAssociationChoices choices(m_assoc);
    // With no choice recorded, closing must neither call the component nor leave an empty file
    // behind.
    choices.ApplyOnClose();
    EXPECT_TRUE(Calls().isEmpty());
    EXPECT_FALSE(QFile::exists(m_assoc));
}

TEST_F(AssociationCalls, TheRecordFileLivesInTheProgramFolderWhenItTakesWrites) {
    EXPECT_EQ(UserAssocFilePath(), QCoreApplication::applicationDirPath() + "/user_assoc.ini");
    // Built without a path, the choices go to the file UserAssocFilePath names, not to the one
    // SetUp clears.
    CAssociationChoices choices;
    choices.RecordChoice("tga", true);
    EXPECT_EQ(platform::GetProfileString("app", "tga", "-", 16, UserAssocFilePath()), "1");
    DeleteUserAssocFile();
    EXPECT_FALSE(QFile::exists(UserAssocFilePath()));
    DeleteUserAssocFile();  // a missing file is no error
}

TEST_F(AssociationCalls, TheWholeViewerSwitchRecordsTheWishCallsTheComponentAndTellsTheTray) {
    test_tray_end::ServerThread tray;
    // The tray end has to be up before the viewer's side connects, or the switches would have
    // nobody to tell.
    ASSERT_TRUE(tray.connected);
    ASSERT_TRUE(CIPCMessageMgr::Instance().Connect());
    const struct {
        bool on;
        const char* call;
    } cases[] = {{false, "UnInstall 2147483649"}, {true, "SetDefaultImageViewer 0"}};
    for (const auto& c : cases) {
        // Starting each round with a fresh record lets Calls() be compared with exactly one line.
        QFile::remove(m_record);
        SetDefaultViewer(c.on);
        EXPECT_EQ(Calls(), QStringList{c.call});
        EXPECT_EQ(CAppConfig::Instance().user_set_default_viewer, c.on);
        EXPECT_EQ(platform::GetProfileString("app", "user_set_default_viewer", "-", 8,
                                             SharedRoot().dataFolder() + "config.ini"),
                  c.on ? "1" : "0")
            << "saved at once";
    }
    // The messages arrive asynchronously, so both are awaited before the comparison. They come in
    // the order of the cases: the first carries 0 for off, the second 1 for on.
    ASSERT_TRUE(PumpUntil([&] { return tray.recorder.Seen().size() == 2; }));
    const auto seen = tray.recorder.Seen();
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].routing, 1);
        EXPECT_EQ(seen[i].type, 4u);
        EXPECT_EQ(seen[i].text, "open");
        EXPECT_EQ(seen[i].ints, std::vector<int32_t>{cases[i].on ? 1 : 0});
    }
    CIPCMessageMgr::Destroy();
}

// The prompt message is due only when the answer is 0 and the tip is on; the setting follows the
// answer in all three cases.
TEST_F(AssociationCalls, TheStartUpCheckRefreshesTheSettingAndAsksOnlyWhenItMay) {
    const struct {
        const char* answer;
        bool tip;
        bool defaultAfter;
        bool asked;
    } cases[] = {
        {"0", true, false, true},
        {"0", false, false, false},  // no prompt, but the setting still follows the answer
        {"1", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.answer) + (c.tip ? " tip" : " no tip"));
        qputenv("TESSALY_ANSWER", c.answer);
        CAppConfig::Instance().default_viewer_start_tip = c.tip;
        // Starts as the opposite of the expected value, so the wait below cannot succeed on a
        // setting the check never touched.
        CAppConfig::Instance().set_default_viewer = !c.defaultAfter;
        // Declared outside the inner block so that it outlives the check, whose thread may still
        // post to it.
        MessageSink window;
        {
            CStartDefaultViewerCheck check;
            ASSERT_TRUE(check.Start(&window));
            EXPECT_FALSE(check.Start(&window)) << "once per start";
        }  // waits for the thread
        EXPECT_TRUE(PumpUntil([&] { return CAppConfig::Instance().set_default_viewer == c.defaultAfter; }));
        // Delivers what is still queued for the sink, so that an unwanted prompt message would be
        // seen as well as a wanted one.
        QCoreApplication::processEvents();
        EXPECT_EQ(window.got, c.asked ? QList<unsigned>{0x8200} : QList<unsigned>{});
    }
}

// First the mutex is held elsewhere and the check must not start; then the check holds it and
// others must be kept out until it ends.
TEST_F(AssociationCalls, NoCheckWhileAnotherProcessHoldsTheMutexAndTheCheckHoldsItItself) {
    {
        platform::NamedMutex installer;  // as an /install start holds it while registering
        ASSERT_TRUE(installer.Create(app_ids::kSetFileAssociationMutex));
        ASSERT_TRUE(installer.Wait(0));
        MessageSink window;
        CStartDefaultViewerCheck check;
        EXPECT_FALSE(check.Start(&window));
        EXPECT_FALSE(check.IsRunning());
    }
    EXPECT_TRUE(Calls().isEmpty()) << "no check ran";

    const QString hold = SharedRoot().writeFile("hold", "");
    qputenv("TESSALY_HOLD", hold.toUtf8());
    MessageSink window;
    auto check = std::make_unique<CStartDefaultViewerCheck>();
    ASSERT_TRUE(check->Start(&window));
    ASSERT_TRUE(PumpUntil([&] { return Calls().contains("IsAssociationOK"); }));
    {
        platform::NamedMutex second;  // a second viewer starting during the check
        ASSERT_TRUE(second.Create(app_ids::kSetFileAssociationMutex));
        EXPECT_FALSE(second.Wait(0)) << "the check still holds the mutex";
        CStartDefaultViewerCheck secondCheck;
        EXPECT_FALSE(secondCheck.Start(&window));
    }
    // The file has to go before the reset: the destructor waits for the thread, and the thread
    // waits for the file to disappear, so the other order would hang.
    QFile::remove(hold);
    check.reset();  // waits for the check to end
    platform::NamedMutex after;
    ASSERT_TRUE(after.Create(app_ids::kSetFileAssociationMutex));
    EXPECT_TRUE(after.Wait(0)) << "given back once the check has ended";
    // Only the held check reached the component; the refused second one added no line.
    EXPECT_EQ(Calls().count("IsAssociationOK"), 1);
}
