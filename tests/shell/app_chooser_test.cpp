// The programs for a file type come from GIO's reading of the desktop entries, their MIME index
// and mimeapps.list below private XDG folders; a chosen one is started with the file.
#include <gtest/gtest.h>

#include <QImage>

#include "platform/shell/app_chooser.h"
#include "support/private_desktop.h"
#include "support/qt_print.h"
#include "support/temp_root.h"

namespace {

// GIO reads the folders once per process, so they are made once.
class AppChooserTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_root = new TempRoot;
        s_desktop = new PrivateDesktop(s_root->path());
        s_desktop->ApplyToProcess();
    }
    static void TearDownTestSuite() {
        delete s_desktop;
        delete s_root;
    }
    void SetUp() override { ASSERT_TRUE(s_desktop->IsReady()) << "update-desktop-database failed"; }

    static inline TempRoot* s_root = nullptr;
    static inline PrivateDesktop* s_desktop = nullptr;
};

QStringList Ids(const QList<platform::ProgramChoice>& programs) {
    QStringList ids;
    for (const platform::ProgramChoice& p : programs) ids << p.id;
    return ids;
}

}  // namespace

TEST_F(AppChooserTest, TheProgramsOfATypeComeDefaultFirstWithoutHiddenOnes) {
    const QList<platform::ProgramChoice> png = platform::ProgramsForType("image/png");
    ASSERT_EQ(Ids(png), QStringList({"test-viewer.desktop", "test-paint.desktop"}));
    EXPECT_TRUE(png[0].isDefault);
    EXPECT_FALSE(png[1].isDefault);
    EXPECT_EQ(png[0].name, "Test Viewer");
    EXPECT_EQ(png[0].icon, s_root->path() + "/icons/viewer.png");
    EXPECT_EQ(png[1].icon, "test-paint-icon");

    EXPECT_EQ(Ids(platform::ProgramsForType("image/jpeg")), QStringList({"test-paint.desktop"}));
    EXPECT_TRUE(platform::ProgramsForType("image/x-nothing-opens-this").isEmpty());
    EXPECT_TRUE(platform::ProgramsForType(QString()).isEmpty());
}

TEST_F(AppChooserTest, AChosenProgramStartsWithThePathAsOneArgument) {
    // Quotes, blanks, a dollar and a semicolon: nothing of it is read by a shell.
    const QString picture = s_root->path() + "/pics/it's a \"picture\" $HOME;.png";
    QDir().mkpath(QFileInfo(picture).absolutePath());
    ASSERT_TRUE(QImage(4, 4, QImage::Format_RGB32).save(picture, "PNG"));
    QString error;
    ASSERT_TRUE(platform::LaunchProgram("test-paint.desktop", picture, &error)) << error.toStdString();
    EXPECT_EQ(s_desktop->LaunchedWith("test-paint"), picture);
}

TEST_F(AppChooserTest, AProgramThatIsNotInstalledIsReportedNotStarted) {
    QString error;
    EXPECT_FALSE(platform::LaunchProgram("no-such-program.desktop", s_root->path() + "/a.png", &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(AppChooserTest, TheTypeOfAReadableFileAndNoneForAMissingOne) {
    TempRoot root;
    const QString png = root.path() + "/real.png";
    ASSERT_TRUE(QImage(4, 4, QImage::Format_RGB32).save(png, "PNG"));
    EXPECT_EQ(platform::ContentTypeOf(png), "image/png");
    EXPECT_EQ(platform::ContentTypeOf(root.path() + "/missing.png"), QString());
}
