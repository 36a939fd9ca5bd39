// The caption picture button: cells per state, leave modes, a missing picture.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "popup_dialog/png_button.h"
#include "popup_fixture.h"

namespace {

// Checks the button by colour: Sprite() paints a row of 30 by 30 cells in red, green, blue and
// yellow, the tests load it and send enter, leave and mouse events, and Shown() reads the middle
// pixel to tell which cell was drawn. Sprite() has four colours, so it takes at most four cells.
// TestApp() runs first in each test, before a button is built.
QByteArray Sprite(int cells) {
    const QColor colors[4] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    QImage img(30 * cells, 30, QImage::Format_ARGB32);
    for (int c = 0; c < cells; ++c)
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 30; ++x) img.setPixelColor(c * 30 + x, y, colors[c]);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

QColor Shown(CPngButton& b) { return b.grab().toImage().pixelColor(15, 15); }

void Enter(CPngButton& b) {
    QEnterEvent e(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&b, &e);
}
void Leave(CPngButton& b) {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(&b, &e);
}

// With three cells the disabled state falls back to the normal cell, and with one cell every state
// shows it.
TEST(PngButton, SizeIsOneCellAndStatesPickTheirCells) {
    TestApp();
    struct Case {
        int cells;
        QColor normal, hot, pressed, disabled;
    } cases[] = {
        {3, Qt::red, Qt::green, Qt::blue, Qt::red},
        {4, Qt::red, Qt::green, Qt::blue, Qt::yellow},
        {1, Qt::red, Qt::red, Qt::red, Qt::red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cells);
        CPngButton b;
        ASSERT_TRUE(b.LoadPngData(Sprite(c.cells), c.cells, CPngButton::kLeaveNormal));
        // The width is the picture's divided by the cell count, such as 120 / 4 = 30.
        EXPECT_EQ(b.size(), QSize(30, 30));
        b.show();
        EXPECT_EQ(Shown(b), c.normal);
        Enter(b);
        EXPECT_EQ(b.GetState(), CPngButton::kHot);
        EXPECT_EQ(Shown(b), c.hot);
        QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(15, 15));
        EXPECT_EQ(Shown(b), c.pressed);
        QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(15, 15));
        EXPECT_EQ(b.GetState(), CPngButton::kHot);
        // No leave event was sent, so the button was hot until now: the disabled cell must win
        // over the hot one.
        b.setEnabled(false);
        EXPECT_EQ(Shown(b), c.disabled);
    }
}

TEST(PngButton, LeaveModeDecidesTheStateAfterTheCursorLeaves) {
    TestApp();
    struct Case {
        int mode;
        bool press;
        int after;
    } cases[] = {
        {CPngButton::kLeaveNormal, true, CPngButton::kNormal},
        {CPngButton::kLeaveKeepPressed, true, CPngButton::kPressed},
        {CPngButton::kLeaveKeepPressed, false, CPngButton::kNormal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        CPngButton b;
        b.LoadPngData(Sprite(3), 3, c.mode);
        b.show();
        Enter(b);
        // The click includes the release, so kPressed after leaving means the button held that
        // state on its own.
        if (c.press) QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(15, 15));
        Leave(b);
        EXPECT_EQ(b.GetState(), c.after);
    }
}

TEST(PngButton, MissingPictureDrawsOnlyTheBackground) {
    TestApp();
    CPngButton b;
    // No picture will load to set the size, and Shown() needs a pixel at 15,15.
    b.resize(30, 30);
    EXPECT_FALSE(b.LoadPng(987654, 3, CPngButton::kLeaveNormal));
    EXPECT_FALSE(b.LoadPngData(QByteArray("not a png"), 3));
    EXPECT_FALSE(b.HasPicture());
    b.show();
    EXPECT_EQ(Shown(b), QColor(0x27, 0x27, 0x27));
}

}  // namespace
