// The staged component through its exports, each call a process of its own (as the viewer, the
// tray program and the installer start are), on a private desktop: a system default for JPEG
// from another program, the user's own defaults for PNG and folders. What the desktop then opens
// is asked of the desktop's own tool, xdg-mime.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <memory>
#include <vector>

#include "mimeapps_list.h"
#include "support/private_desktop.h"
#include "support/temp_root.h"

namespace {

QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Gives a test a temporary root with a desktop of its own. SetUp adds a system-wide JPEG default
// and an environment; Call and Start run the component's exports in a helper process under it, and
// DefaultFor asks xdg-mime under the same environment, so both sides see the same files.
class TessalyExports : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_desktop.IsReady() || QStandardPaths::findExecutable("xdg-mime").isEmpty())
            GTEST_SKIP() << "needs update-desktop-database and xdg-mime";
        const QString system = m_desktop.SystemData() + "/applications";
        m_root.writeFile("xdg-system/applications/system-photos.desktop",
                         "[Desktop Entry]\nType=Application\nName=Photos\nExec=/bin/true %f\n"
                         "MimeType=image/jpeg;image/gif;\n");
        m_root.writeFile("xdg-config-system/mimeapps.list", "[Default Applications]\nimage/jpeg=system-photos.desktop\n");
        ASSERT_EQ(QProcess::execute("update-desktop-database", {system}), 0);
        m_env = m_desktop.Environment(QProcessEnvironment::systemEnvironment());
        // The generic desktop: xdg-mime then reads the MIME defaults files themselves.
        for (const char* v : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                              "KDE_SESSION_VERSION", "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID",
                              "XDG_MENU_PREFIX", "DISPLAY", "WAYLAND_DISPLAY"})
            m_env.remove(v);
        m_env.insert("GLIMMORA_ROOT", m_root.path());
    }

    // Does not wait, so several programs can run at once; the caller owns the process and has to
    // wait for it and delete it.
    QProcess* Start(const QStringList& arguments) {
        auto* p = new QProcess;
        p->setProcessEnvironment(m_env);
        p->start(TESSALY_CALL, arguments);
        return p;
    }
    QString Call(const QStringList& arguments) {
        std::unique_ptr<QProcess> p(Start(arguments));
        EXPECT_TRUE(p->waitForFinished(kProgramWaitMs)) << arguments.join(' ').toStdString();
        EXPECT_EQ(p->exitCode(), 0) << arguments.join(' ').toStdString();
        return QString::fromUtf8(p->readAllStandardOutput()).trimmed();
    }
    // An empty answer can mean no default, but also a tool that did not start or finish: the wait
    // is not checked here, and the caller's comparison with a program's name then fails.
    QString DefaultFor(const QString& type) {
        QProcess q;
        q.setProcessEnvironment(m_env);
        q.start("xdg-mime", {"query", "default", type});
        q.waitForFinished(kRequestWaitMs);
        return QString::fromUtf8(q.readAllStandardOutput()).trimmed();
    }
    QString UserFile() const { return m_root.path() + "/xdg-config/mimeapps.list"; }
    QString Entry() const { return m_desktop.DataHome() + "/applications/glimmora.desktop"; }

    TempRoot m_root;
    // Built from the root's path, so m_root has to be declared above it.
    PrivateDesktop m_desktop{m_root.path()};
    QProcessEnvironment m_env;
};

}  // namespace

TEST_F(TessalyExports, DefaultViewerTakesOverAndUninstallGivesEverythingBack) {
    // Makes sure the system default works before anything is taken over, so that the same check
    // after UnInstall means something.
    ASSERT_EQ(DefaultFor("image/jpeg"), "system-photos.desktop");
    const QByteArray before = Read(UserFile());
    EXPECT_EQ(Call({"IsAssociationOK"}), "0");

    Call({"SetDefaultImageViewer", "0"});
    for (const char* type : {"image/jpeg", "image/png", "image/gif", "image/webp", "image/bmp", "image/tiff"})
        EXPECT_EQ(DefaultFor(type), "glimmora.desktop") << type;
    // Folders are no picture type, so the user's own default for them must stay.
    EXPECT_EQ(DefaultFor("inode/directory"), "test-files.desktop");
    EXPECT_EQ(Call({"IsAssociationOK"}), "1");
    const QByteArray entry = Read(Entry());
    // The program is expected beside the library, hence the swapped file name. The plain text
    // matches as long as the build path has nothing that ExecLine would quote or double.
    EXPECT_TRUE(entry.contains("Exec=" + QByteArray(TESSALY_LIBRARY).replace("libTessaly.so", "glimmora") + " %F\n"))
        << entry.constData();
    EXPECT_TRUE(entry.contains("image/jpeg;")) << entry.constData();
    EXPECT_TRUE(Read(m_desktop.DataHome() + "/applications/mimeinfo.cache").contains("glimmora.desktop"));

    Call({"UnInstall", "0x80000001"});
    EXPECT_EQ(DefaultFor("image/jpeg"), "system-photos.desktop");
    EXPECT_EQ(DefaultFor("image/png"), "test-viewer.desktop");
    EXPECT_EQ(Call({"IsAssociationOK"}), "0");
    EXPECT_FALSE(QFile::exists(Entry()));
    // Compared byte by byte: a group header, blank line or semicolon left over from the take-over
    // would fail here.
    EXPECT_EQ(Read(UserFile()).toStdString(), before.toStdString()) << "the user's file is as it was";
}

TEST_F(TessalyExports, UninstallForAnotherUserChangesNothing) {
    Call({"SetDefaultImageViewer", "0"});
    const QByteArray taken = Read(UserFile());
    // Any key but 0x80000001 makes UnInstall return before it opens a file.
    Call({"UnInstall", "0x80000002"});
    EXPECT_EQ(Read(UserFile()), taken);
    EXPECT_EQ(DefaultFor("image/png"), "glimmora.desktop");
}

TEST_F(TessalyExports, ChoicesPerTypeTakeAndGiveBackOnlyTheirTypes) {
    // Several spellings of one type: the first take-over notes the earlier state, and the later
    // ones must not replace that note with the viewer.
    Call({"SetAssociation", "|jfif:1||jpe:1||jpeg:1||jpg:1||png:0||gif:1|"});
    EXPECT_EQ(DefaultFor("image/jpeg"), "glimmora.desktop");
    EXPECT_EQ(DefaultFor("image/gif"), "glimmora.desktop");
    EXPECT_EQ(DefaultFor("image/png"), "test-viewer.desktop") << "unticking a type the viewer never had changes nothing";
    EXPECT_EQ(Call({"IsAssociationOK"}), "0");

    Call({"SetAssociation", "|jfif:0||jpe:0||jpeg:0||jpg:0|"});
    EXPECT_EQ(DefaultFor("image/jpeg"), "system-photos.desktop");
    EXPECT_EQ(DefaultFor("image/gif"), "glimmora.desktop");

    const QByteArray taken = Read(UserFile());
    // These drop out at different steps: the first two hold no extension and value, "|jpg:7|" has
    // a wrong value and "|:1|" no extension, while txt and zz parse but lead to no picture type.
    for (const char* record : {"", "garbage", "|txt:1|", "|zz:1|", "|jpg:7|", "|:1|"}) {
        Call({"SetAssociation", record});
        EXPECT_EQ(Read(UserFile()).toStdString(), taken.toStdString()) << record << ": nothing that is no picture type is claimed";
    }
}

TEST_F(TessalyExports, BrokenLinesSurviveAsCommentsAndTheDefaultsStillWork) {
    // The broken line stands between two good ones, so a parser that stopped there would lose the
    // folder default.
    m_root.writeFile("xdg-config/mimeapps.list",
                     "[Default Applications]\nimage/png=test-viewer.desktop\nthis line is broken\n"
                     "inode/directory=test-files.desktop\n");
    Call({"SetDefaultImageViewer", "0"});
    const QByteArray after = Read(UserFile());
    EXPECT_TRUE(after.contains("# this line is broken\n")) << after.constData();
    EXPECT_TRUE(after.contains("inode/directory=test-files.desktop\n")) << after.constData();
    EXPECT_EQ(Call({"IsAssociationOK"}), "1") << "the desktop's own reader reads the file again";
}

TEST_F(TessalyExports, WritersRacingInSeveralProcessesLoseNoLine) {
    std::vector<std::unique_ptr<QProcess>> writers;
    // Nine writers run side by side. SVG is set by the third kind alone, JPEG and PNG by the
    // second alone; if one writer read the list before another's write and saved after it, such a
    // type could go missing.
    for (int round = 0; round < 3; ++round) {
        writers.emplace_back(Start({"SetAssociation", "|tga:1||psd:1|"}));
        writers.emplace_back(Start({"SetDefaultImageViewer", "0"}));
        writers.emplace_back(Start({"SetAssociation", "|svg:1|"}));
    }
    for (auto& w : writers) EXPECT_TRUE(w->waitForFinished(kProgramWaitMs));
    const tessaly::MimeappsList result(Read(UserFile()));
    for (const char* type : {"image/jpeg", "image/png", "image/x-tga", "image/vnd.adobe.photoshop", "image/svg+xml"})
        EXPECT_EQ(result.Value("Default Applications", type).value_or("").split(';').first(), "glimmora.desktop")
            << type;
    EXPECT_EQ(result.Value("Default Applications", "inode/directory"), "test-files.desktop");
}
