#pragma once
// Shared pieces of the image view tests: the application object, the staged pictures beside
// the test program, a main window that records the commands posted to it, and picture files.
#include "app_config.h"
#include "decode/current_image_state.h"
#include "folder/current_folder_image.h"
#include "image_view/wnd_main_image_view.h"
#include "image/resource_picture.h"
#include "mainwnd/main_command.h"
#include "support/exit_sequence.h"
#include "support/temp_root.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

inline QApplication& TestApp() {
    test_support::InstallExitSequence();
    static int argc = 1;
    static char name[] = "image_view_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// The view reads resources/ of the program folder: put the staged pictures there. Each copy
// goes through a file of its own and a rename, since test processes run side by side.
inline void ProvideViewPictures() {
    const QString target = ResourcePicturePath(QString());
    QDir().mkpath(target);
    for (const char* name : {"turn_page_indicator", "loading", "not_exist_bg", "home_slogan", "home_open"}) {
        for (const char* suffix : {".png", "@2x.png"}) {
            const QString file = QString::fromLatin1(name) + QString::fromLatin1(suffix);
            const QString from = QStringLiteral(GLIMMORA_STAGE_DIR "/resources/") + file;
            const QString to = target + file;
            if (QFileInfo(to).size() == QFileInfo(from).size() && QFileInfo::exists(to)) continue;
            const QString temporary = to + ".part" + QString::number(QCoreApplication::applicationPid());
            QFile::remove(temporary);
            if (QFile::copy(from, temporary)) QFile::rename(temporary, to);
            QFile::remove(temporary);
            if (!QFileInfo::exists(to)) QFile::copy(from, to);
        }
    }
}

inline bool PumpUntil(const std::function<bool()>& done, int limitMs = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Lets posted commands and messages arrive.
inline void Pump() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

class TestMainWindow : public QWidget, public IMainCommandTarget {
public:
    void OnCommand(int id) override { commands.push_back(id); }
    std::vector<int> commands;
};

// A picture file of w x h in the temporary folder.
inline QString WritePicture(const TempRoot& root, const QString& name, int w, int h, QColor color = QColor(200, 120, 40)) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    for (int x = 0; x < w; ++x) image.setPixelColor(x, h / 2, Qt::white);
    const QString path = root.path() + "/pictures/" + name;
    QDir().mkpath(QFileInfo(path).path());
    image.save(path);
    return path;
}

// A main window of 640 x 480 with the view filling it, shown offscreen.
class ViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        ProvideViewPictures();
        config().toolbar_dock = true;
        config().mouse_wheel_action = 1;
        main = std::make_unique<TestMainWindow>();
        main->resize(640, 480);
        view = new WndMainImageView(main.get());
        view->setGeometry(0, 0, 640, 480);
        main->show();
        view->show();
    }
    void TearDown() override {
        delete view;
        main.reset();
        // Work of the picture still queued must not outlive the test: at exit no event loop
        // would take its results.
        CCurrentImageState::Instance().Open(QString());
        CCurrentImageState::Instance().Close();
        Pump();
    }
    static CAppConfig& config() { return CAppConfig::Instance(); }

    void Open(const QString& path) {
        CCurrentImageState::Instance().Open(path);
        view->ShowImage();
    }
    // Waits until the folder list has reported to the view.
    bool WaitForFolder() {
        return PumpUntil([] { return !main_view::FolderList().IsCollecting(); }) && (Pump(), true);
    }
    std::vector<int> TakeCommands() {
        Pump();
        std::vector<int> result;
        result.swap(main->commands);
        return result;
    }

    TempRoot root;
    std::unique_ptr<TestMainWindow> main;
    WndMainImageView* view = nullptr;
};
