// Not a test: shows the image view in one of its states in a plain 1600 x 900 window, for a
// look by eye under a private X server (scripts/screenshots_image_view.sh takes the picture).
//
//   glimmora_image_view_screenshots <state> [seconds [width height]]
//
// states: photo, zoomed, tiny, long, error, missing, welcome, saving. The window stays up for
// the given seconds (default 4) and then closes.
#include "app_config.h"
#include "decode/current_image_state.h"
#include "image/resource_picture.h"
#include "image_view/wnd_main_image_view.h"
#include "mainwnd/main_command.h"
#include "mainwnd/title_info.h"
#include "platform/system/folders.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

class ScreenshotWindow : public QWidget, public IMainCommandTarget {
public:
    void OnCommand(int id) override { std::printf("command %d\n", id); std::fflush(stdout); }
};

void CopyFolder(const QString& from, const QString& to) {
    QDir().mkpath(to);
    for (const QString& name : QDir(from).entryList(QDir::Files)) {
        if (!QFile::exists(to + "/" + name)) QFile::copy(from + "/" + name, to + "/" + name);
    }
}

// A colourful picture with detail, so that scaling faults show.
QString WriteTestPicture(const QString& path, int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(30, 90, 160));
    g.setColorAt(0.5, QColor(220, 180, 60));
    g.setColorAt(1, QColor(160, 40, 60));
    p.fillRect(image.rect(), g);
    p.setPen(QPen(Qt::white, 1));
    for (int y = 0; y < h; y += 40) p.drawLine(0, y, w, y);
    for (int x = 0; x < w; x += 40) p.drawLine(x, 0, x, h);
    p.end();
    image.save(path);
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir data;
    qputenv("GLIMMORA_ROOT", data.path().toLocal8Bit());
    QApplication app(argc, argv);
    const QString state = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("photo");
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 4;
    const int width = argc > 4 ? std::atoi(argv[3]) : 1600;
    const int height = argc > 4 ? std::atoi(argv[4]) : 900;

    // The view reads resources/ and locales/ beside the program.
    CopyFolder(QStringLiteral(GLIMMORA_STAGE_DIR "/resources"), platform::ProgramFolder() + "resources");
    CopyFolder(QStringLiteral(GLIMMORA_STAGE_DIR "/locales"), platform::ProgramFolder() + "locales");

    const QString pictures = data.path() + "/pictures";
    QDir().mkpath(pictures);
    QString path;
    if (state == "photo" || state == "zoomed" || state == "saving") {
        // Neighbours on both sides, so both arrows can show.
        QFile::copy(QStringLiteral(GLIMMORA_STAGE_DIR "/resources/sample/sample.jpg"), pictures + "/b.jpg");
        WriteTestPicture(pictures + "/a.png", 800, 600);
        WriteTestPicture(pictures + "/c.png", 800, 600);
        path = pictures + "/b.jpg";
    } else if (state == "tiny") {
        path = WriteTestPicture(pictures + "/tiny.png", 24, 16);
    } else if (state == "long") {
        path = WriteTestPicture(pictures + "/long.png", 600, 6000);
    } else if (state == "error") {
        path = pictures + "/damaged.jpg";
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray("\xFF\xD8\xFF\xE0 this is not a picture", 26));
    } else if (state == "missing") {
        path = pictures + "/deleted_meanwhile.jpg";
    }

    ScreenshotWindow main;
    main.setWindowTitle(QStringLiteral("Glimmora image view: ") + state);
    main.resize(width, height);
    main.move(0, 0);
    auto* view = new WndMainImageView(&main);
    view->setGeometry(0, 0, width, height);
    main.show();
    CCurrentImageState::Instance().Open(path);
    CTitleInfo::Instance().SetFile(path, nullptr, 0, 0);
    view->ShowImage();
    if (state == "zoomed") {
        QTimer::singleShot(800, view, [view] {
            for (int i = 0; i < 4; ++i) view->ZoomIn();
        });
    }
    if (state == "saving") view->ShowSavingTip();
    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    const int result = app.exec();
    delete view;
    CCurrentImageState::Instance().Close();
    return result;
}
