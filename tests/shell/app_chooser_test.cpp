// The programs for a file type come from GIO's reading of the desktop entries, their MIME index
// and mimeapps.list below private XDG folders; a chosen one is started with the file.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QThread>

#include "platform/shell/app_chooser.h"
#include "support/qt_print.h"
#include "support/temp_root.h"
#include "support/wait_limits.h"

namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Test programs as desktop entries of a private data folder, and the default for PNG in a
// private mimeapps.list. Only these folders are read: the machine's own programs do not show,
// but its MIME database does. GIO reads the folders once per process, so they are made once.
class AppChooserTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_root = new TempRoot;
        const QString data = s_root->path() + "/xdg-data";
        const QString system = s_root->path() + "/xdg-system";
        QDir().mkpath(system);
        QFile::link("/usr/share/mime", system + "/mime");
        qputenv("XDG_DATA_HOME", data.toLocal8Bit());
        qputenv("XDG_DATA_DIRS", system.toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (s_root->path() + "/xdg-config").toLocal8Bit());
        qputenv("XDG_CONFIG_DIRS", (s_root->path() + "/xdg-config-system").toLocal8Bit());
        s_script = s_root->writeFile("bin/record.sh", "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.out\"\n");
        QFile::setPermissions(s_script, QFile::permissions(s_script) | QFileDevice::ExeOwner);
        Entry("test-paint.desktop", "Test Paint", "image/png;image/jpeg;", "Icon=test-paint-icon\n");
        Entry("test-viewer.desktop", "Test Viewer", "image/png;", "Icon=" + s_root->path() + "/icons/viewer.png\n");
        Entry("test-hidden.desktop", "Hidden Helper", "image/png;", "NoDisplay=true\n");
        Entry("test-editor.desktop", "Test Editor", "text/plain;", "");
        s_root->writeFile("xdg-config/mimeapps.list", "[Default Applications]\nimage/png=test-viewer.desktop\n");
        // What installing a program does: the folder's MIME index, which GIO reads the types from.
        s_indexed = QProcess::execute("update-desktop-database", {data + "/applications"}) == 0;
    }
    static void TearDownTestSuite() {
        delete s_root;
        s_root = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_indexed) << "update-desktop-database failed"; }

    static void Entry(const QString& file, const QString& name, const QString& types, const QString& extra) {
        s_root->writeFile("xdg-data/applications/" + file,
                          ("[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + s_script +
                           " %f\nMimeType=" + types + "\n" + extra)
                              .toUtf8());
    }

    static inline TempRoot* s_root = nullptr;
    static inline QString s_script;
    static inline bool s_indexed = false;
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
    const QString picture = s_root->path() + "/pics/it's a \"picture\" $HOME;.png";
    QDir().mkpath(QFileInfo(picture).absolutePath());
    ASSERT_TRUE(QImage(4, 4, QImage::Format_RGB32).save(picture, "PNG"));
    QString error;
    ASSERT_TRUE(platform::LaunchProgram("test-paint.desktop", picture, &error)) << error.toStdString();
    const QString out = s_script + ".out";
    QElapsedTimer t;
    t.start();
    while (!QFileInfo::exists(out) && t.elapsed() < kReactionWaitMs) QThread::msleep(20);
    QThread::msleep(50);  // the script writes once; let it finish
    EXPECT_EQ(QString::fromUtf8(ReadAll(out)), picture);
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
