// The windows on a screen of device pixel ratio 2: the double-size pictures are read and
// drawn one to one into the device pixels at the buttons' logical places.
#include "support/image_compare.h"
#include "toolbar_fixture.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <vector>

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

// Pixels that differ by more than the rounding of a composition.
int Differences(const QImage& a, const QImage& b) { return PixelsDifferingBeyond(a, b, 2); }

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

// At a large scale factor a small screen gives a window narrower than the toolbar's line with
// its gaps (533 logical pixels: 1600 at 3x): the gaps close up, no button covers another, the
// side buttons keep their places and the centre line stays in order between them.
TEST(ToolbarHiDpi, NarrowWindowsCloseUpTheCentreLineInsteadOfOverlapping) {
    TestApp();
    QWidget main;
    main.resize(700, 100);
    auto* toolbar = new WndMainToolbar;
    toolbar->Create(&main, CWidgetRect(0, 0, 700, 60));
    for (int width : {595, 560, 533, 480, 462}) {
        SCOPED_TRACE(width);
        toolbar->resize(width, 60);
        toolbar->Relayout();
        std::vector<CWidgetRect> centre;
        for (const CWidgetItem* item : toolbar->GetItems()) {
            const CWidgetRect r = item->GetRect();
            EXPECT_EQ(r.Width(), 34);
            if (item->GetId() == wnd_main_toolbar::kCmdLocation) EXPECT_EQ(r.left, 10);
            else if (item->GetId() == wnd_main_toolbar::kCmdInfo) EXPECT_EQ(r.right, width - 10);
            else centre.push_back(r);
        }
        ASSERT_EQ(centre.size(), 11u);
        EXPECT_GE(centre.front().left, 44);
        EXPECT_LE(centre.back().right, width - 44);
        for (std::size_t i = 1; i < centre.size(); ++i) EXPECT_GE(centre[i].left, centre[i - 1].right) << i;
        // Centred between the side groups, within the rounding of the closed-up gaps.
        const int middle = (centre.front().left + centre.back().right) / 2;
        EXPECT_LE(std::abs(middle - width / 2), 6);
    }
    // Wide enough again: the gaps are back.
    toolbar->resize(700, 60);
    toolbar->Relayout();
    EXPECT_EQ(toolbar->FindItem(wnd_main_toolbar::kCmdResize)->GetRect().left -
                  toolbar->FindItem(wnd_main_toolbar::kCmdActualSize)->GetRect().right,
              12);
}

int main(int argc, char** argv) {
    // Read when the application object is made, which the tests do on first use.
    qputenv("QT_SCALE_FACTOR", "2");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
