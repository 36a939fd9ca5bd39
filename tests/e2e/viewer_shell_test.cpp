// The viewer handing the shown picture to the desktop, on a display, a window manager, a
// session bus and XDG folders of the test's own: Ctrl+C puts the picture and its file on the
// clipboard (read back with xclip), Del moves the file to the private Trash and shows the next
// picture, and "show in folder" from the context menu asks the test's file manager to select it,
// or without one opens the folder with the desktop's program for folders.
#include "e2e/viewer_session.h"

#include <QDir>
#include <QUrl>

#include "support/private_desktop.h"
#include "support/private_session_bus.h"
#include "support/qt_print.h"
#include "support/test_service.h"
#include "support/window_manager.h"

using namespace e2e;

namespace {

// Everything a session needs around the viewer; the viewer itself is started by the test.
struct ShellDesktop {
    explicit ShellDesktop(ViewerSession& s)
        : manager(s.Display()), desktop(s.Root().path() + "/desktop"), bus(s.Root().path() + "/bus") {
        QProcessEnvironment env = desktop.Environment(QProcessEnvironment());
        env.insert("DBUS_SESSION_BUS_ADDRESS", bus.Address());
        env.insert("XDG_CURRENT_DESKTOP", "");  // no desktop's own helpers: the generic ones
        s.SetEnvironment(env);
    }
    bool Ready() const { return desktop.IsReady() && !bus.Address().isEmpty(); }

    WindowManager manager;
    PrivateDesktop desktop;
    PrivateSessionBus bus;
};

QByteArray Clipboard(ViewerSession& s, const QString& target) {
    QByteArray out;
    if (RunOnDisplay(s.Display(), "xclip", {"-selection", "clipboard", "-t", target, "-o"}, kRequestWaitMs, &out) != 0)
        return {};
    return out;
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Right-clicks the picture and chooses a row of the context menu (rows are 36 pixels high
// below a 1-pixel frame; the menu opens at the pointer).
bool ChooseFromContextMenu(ViewerSession& s, int row) {
    const QPoint at(s.Place().x + 300, s.Place().y + 200);
    if (s.X({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "3"}) != 0) return false;
    QThread::msleep(400);  // the menu comes up
    const QPoint item(at.x() + 100, at.y() + 1 + row * 36 + 18);
    return s.X({"mousemove", QString::number(item.x()), QString::number(item.y())}) == 0 &&
           (QThread::msleep(150), s.X({"click", "1"}) == 0);
}

}  // namespace

TEST(ViewerShell, CtrlCPutsThePictureAndItsFileOnTheClipboard) {
    ViewerSession s;
    SKIP_WITHOUT_DISPLAY(s);
    ShellDesktop around(s);
    ASSERT_TRUE(around.Ready());
    ASSERT_TRUE(around.manager.WaitUntilManaging()) << "openbox did not start";
    s.WriteConfig();
    const QImage picture = GradientPicture(160, 120);
    const QString path = SavePicture(s.Root(), "pics/copy 1.png", picture);
    ASSERT_TRUE(s.Start({path}));
    ASSERT_TRUE(s.WaitForCaptionStart("copy 1.png")) << s.Caption().toStdString();

    ASSERT_TRUE(s.Keys({"ctrl+c"}));
    QByteArray targets;
    ASSERT_TRUE(WaitFor([&] { return (targets = Clipboard(s, "TARGETS")).contains("image/png"); })) << targets.constData();
    EXPECT_TRUE(targets.contains("text/uri-list")) << targets.constData();
    EXPECT_TRUE(targets.contains("x-special/gnome-copied-files")) << targets.constData();

    const QImage pasted = QImage::fromData(Clipboard(s, "image/png"), "PNG");
    ASSERT_EQ(pasted.size(), picture.size());
    EXPECT_EQ(pasted.pixel(100, 70) & 0xFFFFFF, picture.pixel(100, 70) & 0xFFFFFF);
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    EXPECT_EQ(Clipboard(s, "text/uri-list").trimmed(), uri);
    EXPECT_EQ(Clipboard(s, "x-special/gnome-copied-files"), "copy\n" + uri);

    // The file goes away behind the viewer's back: the next copy has the pixels alone.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(s.Keys({"ctrl+c"}));
    EXPECT_TRUE(WaitFor([&] {
        targets = Clipboard(s, "TARGETS");
        return targets.contains("image/png") && !targets.contains("text/uri-list");
    })) << targets.constData();
    EXPECT_FALSE(targets.contains("x-special/gnome-copied-files"));
    EXPECT_TRUE(s.IsResponsive());
}

TEST(ViewerShell, DelMovesTheFileToTheTrashAndShowsTheNextPicture) {
    ViewerSession s;
    SKIP_WITHOUT_DISPLAY(s);
    ShellDesktop around(s);
    ASSERT_TRUE(around.Ready());
    ASSERT_TRUE(around.manager.WaitUntilManaging()) << "openbox did not start";
    s.WriteConfig("show_delete_confirm=0\n");
    SavePicture(s.Root(), "pics/a.png", SolidPicture(120, 90, QColor(200, 40, 40)));
    const QString b = SavePicture(s.Root(), "pics/b.png", SolidPicture(140, 90, QColor(40, 200, 40)));
    const QString c = SavePicture(s.Root(), "pics/c.png", SolidPicture(160, 90, QColor(40, 40, 200)));
    ASSERT_TRUE(s.Start({b}));
    ASSERT_TRUE(s.WaitForCaption([](const QString& t) { return t.startsWith("b.png") && t.contains("[2/3]"); }))
        << s.Caption().toStdString();

    ASSERT_TRUE(s.Keys({"Delete"}));
    EXPECT_TRUE(s.WaitForCaptionStart("c.png ( 160x90")) << s.Caption().toStdString();
    EXPECT_FALSE(QFileInfo::exists(b));
    const QString trash = around.desktop.DataHome() + "/Trash";
    EXPECT_EQ(QImage(trash + "/files/b.png").size(), QSize(140, 90));
    const QByteArray info = ReadAll(trash + "/info/b.png.trashinfo");
    EXPECT_TRUE(info.contains("\nPath=" + QUrl::toPercentEncoding(b, "/"))) << info.constData();
    EXPECT_TRUE(info.contains("\nDeletionDate=")) << info.constData();

    // The next one is deleted by someone else first: Del only says it is gone; nothing is trashed.
    ASSERT_TRUE(s.WaitForCaption([](const QString& t) { return t.contains("[2/2]"); })) << s.Caption().toStdString();
    ASSERT_TRUE(QFile::remove(c));
    ASSERT_TRUE(s.Keys({"Delete"}));
    QThread::msleep(500);
    EXPECT_FALSE(QFileInfo::exists(trash + "/files/c.png"));
    EXPECT_TRUE(s.IsResponsive());
}

TEST(ViewerShell, ShowInFolderAsksTheFileManagerOrOpensTheFolder) {
    ViewerSession s;
    SKIP_WITHOUT_DISPLAY(s);
    ShellDesktop around(s);
    ASSERT_TRUE(around.Ready());
    ASSERT_TRUE(around.manager.WaitUntilManaging()) << "openbox did not start";
    s.WriteConfig();
    const QString path = SavePicture(s.Root(), "pics/sh #1.png", SolidPicture(200, 150, QColor(90, 120, 200)));

    const QString record = s.Root().path() + "/file-manager.txt";
    auto fileManager = std::make_unique<TestService>("file_manager", around.bus.Address(), QStringList{record});
    ASSERT_TRUE(fileManager->Serving());

    ASSERT_TRUE(s.Start({path}));
    ASSERT_TRUE(s.WaitForCaptionStart("sh #1.png")) << s.Caption().toStdString();
    ASSERT_TRUE(ChooseFromContextMenu(s, 3));
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(record + ".done"); }));
    EXPECT_EQ(ReadAll(record).split('\n').value(0), QUrl::fromLocalFile(path).toEncoded());

    // The file manager has gone: the desktop's program for folders opens the folder instead.
    fileManager.reset();
    ASSERT_TRUE(ChooseFromContextMenu(s, 3));
    EXPECT_EQ(around.desktop.LaunchedWith("test-files"), QFileInfo(path).absolutePath());
    EXPECT_TRUE(s.IsResponsive());
}
