// Resizing from the keyboard as a user does it: F2 opens the resize dialog, the 50 % preset is
// chosen, the save-as chooser is answered, and the resized copy is written in the background
// while the image view shows its saving tip; resizing the shown file itself reloads it; the
// way out with a resize still running neither hangs nor crashes; Ctrl+S saves a copy.
#include "e2e/viewer_session.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>

#include "support/image_compare.h"
#include "support/qt_print.h"
#include "support/window_manager.h"

using namespace e2e;

namespace {

// The resize dialog's skin (modifysize.xml), in its own units: the shadow around the client
// area, the preset box, the height of its rows, and the accept button.
constexpr int kShadow = 9;
const QPoint kPresetBox(236, 61);
constexpr int kPresetBoxBottom = 76;
constexpr int kPresetRow = 30;
const QPoint kAcceptButton(272, 228);

// A JPEG whose EXIF block says "turned a quarter clockwise" (orientation 6), so the shown
// size is the stored one exchanged.
QByteArray JpegWithOrientation6(const QImage& image) {
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    // TIFF header (little endian), one IFD entry: 0x0112 SHORT 1 = 6, no next IFD.
    const QByteArray tiff = QByteArray::fromHex("49492a0008000000" "0100" "120103000100000006000000" "00000000");
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    const int length = int(body.size()) + 2;
    QByteArray app1 = QByteArray::fromHex("ffe1");
    app1.append(char(length >> 8)).append(char(length & 0xFF)).append(body);
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

bool HasExifBlock(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.readAll().contains(QByteArray("Exif\0\0", 6));
}

QSize StoredSize(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(false);
    return reader.size();
}

QStringList TraceLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList events;
    for (const QString& line : QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts))
        events << line.section(' ', 1);
    return events;
}

class ResizeSession : public ViewerSession {
public:
    // Under openbox, the viewer started on `picture` with its timing trace on.
    bool StartTraced(const QString& picture) {
        m_manager = std::make_unique<WindowManager>(Display());
        if (!m_manager->WaitUntilManaging()) {
            ADD_FAILURE() << "openbox did not start";
            return false;
        }
        Root().writeFile("trace.txt", "");
        QProcessEnvironment env = Environment();
        env.insert("GLIMMORA_TRACE", TracePath());
        return StartWith({picture}, env);
    }
    QString TracePath() { return Root().path() + "/trace.txt"; }
    // The events of the trace so far, without their times.
    QStringList Trace() { return TraceLines(TracePath()); }
    void ClearTrace() { Root().writeFile("trace.txt", ""); }

    QString WindowNamed(const QString& name) {
        QByteArray ids;
        X({"search", "--onlyvisible", "--pid", QString::number(Viewer().Pid()), "--name", "^" + name + "$"}, &ids);
        return QString::fromLatin1(ids).split('\n', Qt::SkipEmptyParts).value(0).trimmed();
    }
    std::unique_ptr<WindowManager> m_manager;


    // F2, the 50 % preset, accept; the chooser gets `name` typed over its proposal.
    bool ResizeToHalfAs(const QString& name, bool confirmOverwrite) {
        if (!Keys({"F2"})) return false;
        QRect dialog;
        const QSize withShadow(392 + 2 * kShadow, 282 + 2 * kShadow);
        if (!WaitFor([&] { return !WindowOfSize(withShadow, &dialog).isEmpty(); })) {
            ADD_FAILURE() << "the resize dialog did not show";
            return false;
        }
        const QPoint client = dialog.topLeft() + QPoint(kShadow, kShadow);
        if (!ClickAt(client + kPresetBox)) return false;
        QThread::msleep(300);  // the rows open under the box
        if (!ClickAt(client + QPoint(kPresetBox.x(), kPresetBoxBottom + 1 + 2 * kPresetRow + kPresetRow / 2))) return false;
        QThread::msleep(200);
        if (!ClickAt(client + kAcceptButton)) return false;
        return AnswerChooser(name, confirmOverwrite);
    }

    // Types `name` over the proposal of the save-as chooser once it shows, and confirms it (and
    // the question before replacing a file, when asked for).
    bool AnswerChooser(const QString& name, bool confirmOverwrite) {
        QString chooser;
        if (!WaitFor([&] { return !(chooser = WindowNamed("Save As")).isEmpty(); })) {
            ADD_FAILURE() << "the save-as chooser did not show";
            return false;
        }
        if (X({"windowfocus", "--sync", chooser}) != 0) return false;
        if (X({"key", "--delay", "30", "ctrl+a"}) != 0 || X({"type", "--delay", "30", name}) != 0) return false;
        if (X({"key", "Return"}) != 0) return false;
        if (confirmOverwrite) {
            QString question;
            if (!WaitFor([&] {
                    QByteArray ids;
                    X({"search", "--onlyvisible", "--pid", QString::number(Viewer().Pid()), "--name", "Save As"}, &ids);
                    const QStringList all = QString::fromLatin1(ids).split('\n', Qt::SkipEmptyParts);
                    for (const QString& id : all)
                        if (id.trimmed() != chooser) question = id.trimmed();
                    return !question.isEmpty();
                })) {
                ADD_FAILURE() << "no question before replacing the file";
                return false;
            }
            if (X({"windowfocus", "--sync", question}) != 0 || X({"key", "alt+y"}) != 0) return false;
        }
        return true;
    }
};

}  // namespace

TEST(ViewerResize, F2AtHalfWritesAHalfSizeCopyWithoutExifAndTheShownFileItselfIsReloaded) {
    ResizeSession s;
    SKIP_WITHOUT_DISPLAY(s);
    s.WriteConfig("save_jpeg_quality=90\n");
    const QString shown = s.Root().writeFile("pics/tall.jpg", JpegWithOrientation6(GradientPicture(400, 200)));
    ASSERT_TRUE(HasExifBlock(shown));
    ASSERT_TRUE(s.StartTraced(shown));
    ASSERT_TRUE(s.WaitForCaptionStart("tall.jpg ( 200x400")) << s.Caption().toStdString();  // stored 400 x 200
    const QRect view = s.Place().ImageArea();
    const QImage before = s.SettledScreenshot().copy(view);

    ASSERT_TRUE(s.ResizeToHalfAs("half", false));
    const QString half = s.Root().path() + "/pics/half.jpg";
    ASSERT_TRUE(WaitFor([&] { return s.Trace().contains("save finished ok"); })) << s.Trace().join('\n').toStdString();
    ASSERT_TRUE(QFileInfo::exists(half));
    EXPECT_EQ(StoredSize(half), QSize(100, 200));
    EXPECT_FALSE(HasExifBlock(half));
    const QStringList events = s.Trace();
    const int tip = int(events.indexOf("saving tip shown"));
    ASSERT_GE(tip, 0);
    EXPECT_LT(tip, int(events.indexOf("save finished ok")));
    // The tip is gone: the view shows the picture again as before the save.
    EXPECT_TRUE(WaitFor([&] { return PixelsDifferingBeyond(s.SettledScreenshot().copy(view), before, 8) == 0; }));
    EXPECT_TRUE(s.WaitForCaptionStart("tall.jpg ( 200x400")) << s.Caption().toStdString();
    EXPECT_TRUE(s.IsResponsive());

    // The same again onto the shown file: replaced after the question, and shown anew.
    s.ClearTrace();
    ASSERT_TRUE(s.ResizeToHalfAs("tall.jpg", true));
    ASSERT_TRUE(WaitFor([&] { return s.Trace().contains("save finished ok reopen"); })) << s.Trace().join('\n').toStdString();
    EXPECT_TRUE(s.WaitForCaptionStart("tall.jpg ( 100x200")) << s.Caption().toStdString();
    EXPECT_EQ(StoredSize(shown), QSize(100, 200));
    EXPECT_FALSE(HasExifBlock(shown));
    const QStringList files = QDir(s.Root().path() + "/pics").entryList(QDir::Files);
    EXPECT_EQ(files, QStringList({"half.jpg", "tall.jpg"})) << files.join(' ').toStdString();
}

TEST(ViewerResize, ClosingTheWindowWhileAResizeRunsEndsTheViewerCleanly) {
    ResizeSession s;
    SKIP_WITHOUT_DISPLAY(s);
    s.WriteConfig();
    // Large enough that the save is still running when the window is closed.
    const QString big = SavePicture(s.Root(), "pics/big.png", GradientPicture(6000, 4000));
    ASSERT_TRUE(s.StartTraced(big));
    ASSERT_TRUE(s.WaitForCaptionStart("big.png ( 6000x4000")) << s.Caption().toStdString();
    // The saving tip's place: 180 x 50 in the middle of the view.
    QRect tipArea(0, 0, 180, 50);
    tipArea.moveCenter(s.Place().ImageArea().center());
    const QImage before = s.SettledScreenshot().copy(tipArea);
    ASSERT_TRUE(s.ResizeToHalfAs("half.tiff", false));
    ASSERT_TRUE(WaitFor([&] { return s.Trace().contains("saving tip shown"); }));
    const QImage during = s.Screenshot().copy(tipArea);
    const bool stillRunning = !s.Trace().join('\n').contains("save finished");
    if (stillRunning) {
        // the tip covers the picture while the save runs
        EXPECT_GT(PixelsDifferingBeyond(during, before, 40), 180 * 50 / 2);
    }
    ASSERT_TRUE(s.Keys({"alt+F4"}));
    ASSERT_TRUE(s.Viewer().WaitForExit(kReactionWaitMs)) << "the viewer hangs at the way out";
    EXPECT_EQ(s.Viewer().ExitCode(), 0);
    // Nothing half-written stays: the copy is complete or absent, and no temporary file is left.
    const QString half = s.Root().path() + "/pics/half.tiff";
    if (QFileInfo::exists(half)) {
        EXPECT_EQ(StoredSize(half), QSize(3000, 2000));
    }
    const QStringList files = QDir(s.Root().path() + "/pics").entryList(QDir::Files);
    for (const QString& f : files) EXPECT_TRUE(f == "big.png" || f == "half.tiff") << f.toStdString();
    if (!stillRunning) std::printf("note: the save had finished before the window closed\n");
}

TEST(ViewerResize, CtrlSSavesTheShownPictureInTheTypeOfTheTypedName) {
    ResizeSession s;
    SKIP_WITHOUT_DISPLAY(s);
    s.WriteConfig();
    const QString shown = s.Root().writeFile("pics/tall.jpg", JpegWithOrientation6(GradientPicture(400, 200)));
    ASSERT_TRUE(s.StartTraced(shown));
    ASSERT_TRUE(s.WaitForCaptionStart("tall.jpg ( 200x400")) << s.Caption().toStdString();
    ASSERT_TRUE(s.Keys({"ctrl+s"}));
    ASSERT_TRUE(s.AnswerChooser("copy.png", false));
    const QString copy = s.Root().path() + "/pics/copy.png";
    ASSERT_TRUE(WaitFor([&] { return QImageReader(copy).canRead(); })) << "nothing written";
    QImageReader reader(copy);
    EXPECT_EQ(reader.format(), QByteArray("png"));
    EXPECT_EQ(reader.size(), QSize(200, 400));  // the picture as it is shown
    EXPECT_TRUE(s.IsResponsive());
}
