// The dialogs and menus on a screen of device pixel ratio 2: their pictures come from the
// archives' @2x versions, drawn one to one into the device pixels (a 1x picture blown up would
// be soft), and the window shadow too.
#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include "platform/skin/skin_image.h"
#include "platform/skin/skin_list.h"
#include "popup_dialog/context_menu.h"
#include "popup_dialog/main_menu.h"
#include "popup_dialog/message_box.h"
#include "popup_fixture.h"
#include "support/image_compare.h"

namespace {

const QRect kWork(0, 0, 1600, 1000);

void Settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// The window's device pixels, addressed as such.
QImage Grab(QWidget* w) {
    QImage image = w->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1.0);
    return image;
}

QRect Device(const QRect& r) { return QRect(r.topLeft() * 2, r.size() * 2); }

// The picture's own pixels: Qt would take an "@2x" name as a picture of half the size.
QImage DensePicture(skin::CSkinArchive* archive, const QString& name) {
    QImage image = archive->Image(skin::HighDensityName(name));
    image.setDevicePixelRatio(1.0);
    return image;
}

skin::CControlUI* ContextRowLabel(skin::CSkinWindow* w, int row) {
    auto* list = w->FindControlAs<skin::CListUI>(QStringLiteral("list_menu"));
    auto* container = list ? dynamic_cast<skin::CContainerUI*>(list->GetItemAt(row)) : nullptr;
    return container ? container->GetItemAt(0) : nullptr;
}

class DenseScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseStagedSkins();
        ASSERT_DOUBLE_EQ(qApp->devicePixelRatio(), 2.0);
        CAppConfig::Instance().set_default_viewer = true;
        const QString file = m_dir.filePath(QStringLiteral("a.jpg"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        m_file = file;
    }
    QTemporaryDir m_dir;
    QString m_file;
    QObject m_owner;
};

TEST_F(DenseScreenTest, PicturesOfDialogsAndMenusAreTheirDenseCellsPixelForPixel) {
    using Make = std::function<std::unique_ptr<skin::CSkinWindow>()>;
    const Make mainMenu = [&] {
        auto menu = std::make_unique<CMainMenu>(&m_owner);
        menu->ShowAt(QRect(500, 300, 40, 30), kWork);
        return menu;
    };
    const Make contextMenu = [&] {
        auto menu = std::make_unique<CContextMenu>(&m_owner, m_file, true);
        menu->ShowAt(QPoint(100, 100), kWork, kWork);
        return menu;
    };
    const auto messageBox = [](bool embedded) -> Make {
        return [embedded] {
            auto box = std::make_unique<CMessageBox>(nullptr, QStringLiteral("text"), kMsgBoxOkCancel, QStringLiteral("center"), embedded);
            box->Create(nullptr, QString(), 0, 0);
            box->MoveClientTo(QPoint(200, 150));
            box->show();
            return box;
        };
    };
    const struct Case {
        const char* what;
        Make make;
        std::function<skin::CControlUI*(skin::CSkinWindow*)> control;
        const char* attribute;  // the picture's attribute, emptied for the control's bare background
        const char* picture;
        QRect cell;  // skin units of the 1x picture
        QPoint at;   // where the cell lands inside the control, in units
    } cases[] = {
        {"main menu icon", mainMenu, [](skin::CSkinWindow* w) { return w->FindControl(QStringLiteral("menu_open_label")); },
         "bkimage", "images/icon.png", QRect(0, 0, 20, 20), QPoint(12, 8)},
        {"main menu check mark", mainMenu, [](skin::CSkinWindow* w) { return w->FindControl(QStringLiteral("menu_default_label")); },
         "bkimage", "images/icon1.png", QRect(20, 0, 20, 20), QPoint(12, 8)},
        {"context menu icon", contextMenu, [](skin::CSkinWindow* w) { return ContextRowLabel(w, 1); },
         "bkimage", "images/icon.png", QRect(20, 0, 20, 20), QPoint(12, 8)},
        {"message box close box", messageBox(false), [](skin::CSkinWindow* w) { return w->FindControl(QStringLiteral("cls")); },
         "normalimage", "images/main_close_btn.png", QRect(0, 0, 30, 30), QPoint(0, 0)},
        {"built-in message box close box", messageBox(true), [](skin::CSkinWindow* w) { return w->FindControl(QStringLiteral("cls")); },
         "normalimage", "images/main_close_btn.png", QRect(0, 0, 30, 30), QPoint(0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<skin::CSkinWindow> window = c.make();
        Settle();
        skin::CControlUI* control = c.control(window.get());
        ASSERT_NE(control, nullptr);
        const QImage dense = DensePicture(window->GetArchive(), QString::fromLatin1(c.picture));
        ASSERT_FALSE(dense.isNull());
        const QRect place(control->mapTo(window.get(), c.at), c.cell.size());
        const QImage drawn = Grab(window.get()).copy(Device(place));
        control->SetAttribute(QString::fromLatin1(c.attribute), QString());
        control->repaint();
        QImage expected = Grab(window.get()).copy(Device(place));
        const QImage bare = expected;
        {
            QPainter p(&expected);
            p.drawImage(QPoint(0, 0), dense, Device(c.cell));
        }
        EXPECT_GT(PixelsDifferingBeyond(expected, bare, 8), 20) << "the cell shows nothing";
        EXPECT_EQ(PixelsDifferingBeyond(drawn, expected, 2), 0);
        window->Close(0);
        Settle();
    }
}

TEST_F(DenseScreenTest, TheWindowShadowIsItsDenseCornerPixelForPixel) {
    CMessageBox box(nullptr, QStringLiteral("text"), kMsgBoxOk, QStringLiteral("center"), false);
    box.Create(nullptr, QString(), 0, 0);
    box.show();
    Settle();
    const QImage shadow = DensePicture(box.GetArchive(), QStringLiteral("Images/shadow.png"));
    ASSERT_FALSE(shadow.isNull());
    // the shadow's unstretched corner is the top left of the window, up to the card 9 units in
    const QRect corner(0, 0, 18, 18);
    const QImage drawn = Grab(&box).copy(corner);
    const QImage expected = shadow.copy(corner).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int differing = 0;
    for (int y = 0; y < corner.height(); ++y)
        for (int x = 0; x < corner.width(); ++x)
            if (std::abs(qAlpha(drawn.pixel(x, y)) - qAlpha(expected.pixel(x, y))) > 2) ++differing;
    EXPECT_EQ(differing, 0);
    box.Close(0);
}

}  // namespace

int main(int argc, char** argv) {
    // Read when the application object is made, which the tests do on first use.
    qputenv("QT_SCALE_FACTOR", "2");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
