// Dropping onto the real viewer through the X drag-and-drop protocol: this test program is the
// drag source (a small window of its own on the same X server), xdotool moves the pointer.
#include "e2e/viewer_session.h"

#include "support/qt_print.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QDrag>
#include <QEventLoop>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <functional>

using namespace e2e;

namespace {

// The dragged data; counts the times the drop target fetched it from this process.
class CountedMimeData : public QMimeData {
public:
    explicit CountedMimeData(int* fetches) : m_fetches(fetches) {}

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override {
        ++*m_fetches;
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    int* m_fetches;
};

// Starts a drag of its URL when pressed and remembers how the drop ended.
class DragSource : public QWidget {
public:
    QUrl url;
    Qt::DropAction result = Qt::IgnoreAction;
    bool dragged = false;
    int fetches = 0;

protected:
    void mousePressEvent(QMouseEvent*) override {
        auto* drag = new QDrag(this);
        auto* data = new CountedMimeData(&fetches);
        data->setUrls({url});
        drag->setMimeData(data);
        result = drag->exec(Qt::CopyAction);
        dragged = true;
    }
};

// Serves this process's events until the condition holds or the time is up.
bool ServeUntil(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 25);
    return condition();
}

constexpr int kSourceX = kWindowWidth + 20, kSourceY = kWindowHeight + 20, kSourceSize = 60;

// Presses on the source, drags to the point in the viewer and lets go.
bool DragTo(ViewerSession& s, DragSource& source, const QString& path, QPoint target) {
    source.url = QUrl::fromLocalFile(path);
    source.dragged = false;
    source.result = Qt::IgnoreAction;
    source.fetches = 0;
    const QPoint start(kSourceX + kSourceSize / 2, kSourceY + kSourceSize / 2);
    QProcess xdotool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", s.Display());
    xdotool.setProcessEnvironment(env);
    auto at = [](QPoint p) { return QStringList{"mousemove", QString::number(p.x()), QString::number(p.y())}; };
    QStringList script = at(start) + QStringList{"sleep", "0.3", "mousedown", "1", "sleep", "0.3"};
    script += at(start - QPoint(15, 15)) + QStringList{"sleep", "0.2"};
    script += at(target + QPoint(40, 40)) + QStringList{"sleep", "0.3"};
    script += at(target) + QStringList{"sleep", "0.4", "mouseup", "1"};
    QEventLoop loop;
    QObject::connect(&xdotool, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(kProgramWaitMs, &loop, &QEventLoop::quit);
    xdotool.start("xdotool", script);
    loop.exec();
    // The drop may finish after the button is released.
    if (!ServeUntil([&] { return source.dragged; }, kReactionWaitMs)) return false;
    // The viewer fetches the dropped data from this process: serve it before asking the viewer
    // anything, or both would wait for each other.
    return ServeUntil([&] { return source.fetches > 0; }, kReactionWaitMs);
}

// Waits for the caption while serving this process's events: the viewer asks the drag source
// for the dropped data after the button is released.
bool WaitForCaptionServing(ViewerSession& s, const QString& prefix, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        if (s.Caption().startsWith(prefix)) return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 25);
    }
    return s.Caption().startsWith(prefix);
}

}  // namespace

TEST(ViewerDrop, OnlyAPictureIsOpenedWhenDropped) {
    ViewerSession s;
    SKIP_WITHOUT_DISPLAY(s);
    s.WriteConfig();
    const QString first = SavePicture(s.Root(), "pics/start.jpg", SolidPicture(300, 200, Qt::red));
    const QString dropped = SavePicture(s.Root(), "other/drop.png", SolidPicture(320, 200, Qt::green));
    const QString notes = s.Root().writeFile("other/notes.txt", "not a picture");
    // A folder whose name looks like a picture's.
    QDir().mkpath(s.Root().path() + "/other/folder.jpg");
    // The viewer's trace names every picture it opens, ignored drops included if it tried.
    const QString trace = s.Root().path() + "/trace.txt";
    qputenv("GLIMMORA_TRACE", trace.toLocal8Bit());
    ASSERT_TRUE(s.Start({first}));
    ASSERT_TRUE(s.WaitForCaptionStart("start.jpg ( 300x200")) << s.Caption().toStdString();

    // This process is the drag source on the viewer's X server.
    qputenv("DISPLAY", s.Display().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    int argc = 1;
    char name[] = "viewer_drop_test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    DragSource source;
    source.setGeometry(kSourceX, kSourceY, kSourceSize, kSourceSize);
    source.show();
    ASSERT_TRUE(ServeUntil([&] { return source.windowHandle() && source.windowHandle()->isExposed(); },
                           kProgramWaitMs));

    const QPoint target = s.Place().ImageArea().center();
    struct Case {
        const char* what;
        QString path;
        const char* captionAfter;
    };
    const Case cases[] = {
        {"a folder named like a picture", s.Root().path() + "/other/folder.jpg", "start.jpg ( 300x200"},
        {"a text file", notes, "start.jpg ( 300x200"},
        {"a picture of another folder", dropped, "drop.png ( 320x200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(DragTo(s, source, c.path, target));
        EXPECT_EQ(source.result, Qt::CopyAction) << "the viewer took the drop";
        EXPECT_TRUE(WaitForCaptionServing(s, c.captionAfter, kReactionWaitMs)) << s.Caption().toStdString();
        EXPECT_TRUE(s.IsResponsive());
    }
    QFile file(trace);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList opened;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.contains(" open ")) opened << QString::fromUtf8(line.mid(line.indexOf(" open ") + 6));
    EXPECT_EQ(opened, (QStringList{"start.jpg", "drop.png"}));
}
