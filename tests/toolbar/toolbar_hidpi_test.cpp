// The windows on a screen of device pixel ratio 2: the double-size pictures are read and
// drawn one to one into the device pixels at the buttons' logical places.
#include "toolbar_fixture.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include "image/resource_picture.h"
#include "toolbar/wnd_main_logo.h"
#include "toolbar/wnd_main_menubar.h"
#include "toolbar/wnd_main_toolbar.h"

namespace {

// The file's own pixels: Qt would take an "@2x" name as a picture of half the size.
QImage Read(const char* name) {
    QImage image = QImage(ResourcePicturePath(QString::fromLatin1(name))).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1.0);
    return image;
}

// The sprite cell composed over an opaque background, as the window paints it.
QImage OverBackground(const QImage& cell, QColor back) {
    QImage out(cell.size(), QImage::Format_RGB32);
    out.fill(back);
    QPainter p(&out);
    p.drawImage(0, 0, cell);
    return out;
}

int Differences(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > 2 || std::abs(qGreen(p) - qGreen(q)) > 2 || std::abs(qBlue(p) - qBlue(q)) > 2) ++n;
        }
    return n;
}

}  // namespace

TEST(ToolbarHiDpi, ButtonsDrawTheirDoubleSizeCellsPixelForPixel) {
    TestApp();
    QWidget main;
    main.resize(700, 100);
    auto* toolbar = new WndMainToolbar;
    toolbar->Create(&main, CWidgetRect(0, 0, 600, 60));
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    ASSERT_DOUBLE_EQ(toolbar->devicePixelRatioF(), 2.0);
    EXPECT_EQ(toolbar->GetSprite()->scale, 2);

    const QImage shown = toolbar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(1200, 120));
    const QImage sprite = Read("toolbar@2x.png");
    // Zoom in (cell 1, enabled) and enhance (cell 9, disabled at start).
    const struct {
        int id;
        int cell;
        int row;
    } cases[] = {{20003, 1, 0}, {20011, 9, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const CWidgetRect r = toolbar->FindItem(c.id)->GetRect();
        const QImage drawn = shown.copy(r.left * 2, r.top * 2, 68, 68);
        const QImage expected = OverBackground(sprite.copy(c.cell * 68, c.row * 68, 68, 68), QColor(39, 39, 39));
        EXPECT_EQ(Differences(drawn, expected), 0);
    }
}

TEST(ToolbarHiDpi, LogoAndMenuButtonKeepTheirLogicalSizes) {
    TestApp();
    QWidget main;
    main.resize(300, 100);
    auto* logo = new WndMainLogo;
    logo->Create(&main, WndMainLogo::kLargeRect);
    logo->SetLarge(true);
    auto* menubar = new WndMainMenubar;
    menubar->Create(&main, CWidgetRect(200, 0, 230, 30));
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));

    const auto* large = static_cast<const widget_window::CWidgetItemImage*>(logo->FindItem(WndMainLogo::kItemLarge));
    EXPECT_EQ(large->GetRect(), CWidgetRect(0, 0, 95, 23));
    EXPECT_EQ(large->GetImage().Width(), 190);
    const QImage logoShown = logo->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(Differences(logoShown, OverBackground(Read("logo-main@2x.png"), QColor(0x27, 0x27, 0x27))), 0);

    EXPECT_EQ(menubar->GetButton()->GetRect(), CWidgetRect(0, 0, 30, 30));
    const QImage menuShown = menubar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(Differences(menuShown, OverBackground(Read("wnd_menu@2x.png").copy(0, 0, 60, 60), QColor(0x27, 0x27, 0x27))), 0);
}

int main(int argc, char** argv) {
    // Read when the application object is made, which the tests do on first use.
    qputenv("QT_SCALE_FACTOR", "2");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
