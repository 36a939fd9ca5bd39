// The generated pictures: the sizes the windows rely on, one glyph in every cell, the states
// told apart, and strokes that land on whole pixels at both sizes.
#include "toolbar_fixture.h"

#include <QImage>

#include "image/resource_picture.h"

namespace {

// Checks the picture resources themselves, without any window or button. Read loads a picture in
// one fixed format, Cell cuts a square out of it, and Ink counts its covered pixels, so faces can
// be compared with each other or measured. The toolbar sprite has a column per command and a row
// per state, while the menu sprite has its states side by side in one row. The same checks run on
// the single and the double size.
struct Sprite {
    const char* file;
    int columns;
    int rows;
    int cell;  // square cells, 1x
};
const Sprite kSprites[] = {{"toolbar", 14, 3, 34}, {"wnd_menu", 4, 1, 30}};

// With one format for all pictures, comparing two cells compares their pixels and not how the
// files happen to be stored.
QImage Read(const QString& name) { return QImage(ResourcePicturePath(name)).convertToFormat(QImage::Format_ARGB32); }

QImage Cell(const QImage& sprite, int column, int row, int size) { return sprite.copy(column * size, row * size, size, size); }

// Pixels with any ink, and with full ink.
std::pair<int, int> Ink(const QImage& cell) {
    // Partly covered pixels count in the first number alone, so the gap between the two shows how
    // much of a stroke is blurred.
    int any = 0;
    int full = 0;
    for (int y = 0; y < cell.height(); ++y)
        for (int x = 0; x < cell.width(); ++x) {
            const int a = qAlpha(cell.pixel(x, y));
            if (a > 0) ++any;
            if (a == 255) ++full;
        }
    return {any, full};
}

}  // namespace

TEST(ToolbarArt, PicturesHaveTheirSizesAndTheDoubleOnesExactlyTwice) {
    TestApp();
    const struct {
        const char* name;
        QSize size;
    } pictures[] = {{"toolbar", {476, 102}}, {"wnd_menu", {120, 30}}, {"logo-main", {95, 23}}, {"logo-mini", {27, 23}}};
    // The sizes are whole cells: 14 * 34 = 476 by 3 * 34 = 102 for the toolbar, and 4 * 30 = 120
    // by 30 for the menu button.
    for (const auto& p : pictures) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(Read(QString::fromLatin1(p.name) + ".png").size(), p.size);
        EXPECT_EQ(Read(QString::fromLatin1(p.name) + "@2x.png").size(), p.size * 2);
    }
}

TEST(ToolbarArt, EveryToolbarCellHoldsAGlyphOnWholePixelsInEachRow) {
    TestApp();
    for (int scale : {1, 2}) {
        const QImage sprite = Read(scale == 1 ? QStringLiteral("toolbar.png") : QStringLiteral("toolbar@2x.png"));
        ASSERT_FALSE(sprite.isNull());
        const int size = 34 * scale;
        for (int column = 0; column < 14; ++column) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << " cell " << column);
            const QImage normal = Cell(sprite, column, 0, size);
            const QImage hot = Cell(sprite, column, 1, size);
            const QImage disabled = Cell(sprite, column, 2, size);
            const auto [any, full] = Ink(normal);
            // The limits grow with the area, so a double size glyph needs more than 80 inked
            // pixels where the single one needs more than 20.
            EXPECT_GT(any, 20 * scale * scale);
            // Blurred half-pixel strokes would leave no pixel fully covered.
            EXPECT_GT(full, 8 * scale * scale);
            EXPECT_NE(normal, hot);
            EXPECT_NE(normal, disabled);
            // The normal face leaves the cell's border clear, so neighbours never touch.
            for (int i = 0; i < size; ++i) {
                EXPECT_EQ(qAlpha(normal.pixel(i, 0)), 0);
                EXPECT_EQ(qAlpha(normal.pixel(0, i)), 0);
            }
        }
        // No two commands share an icon.
        for (int a = 0; a < 14; ++a)
            for (int b = a + 1; b < 14; ++b) EXPECT_NE(Cell(sprite, a, 0, size), Cell(sprite, b, 0, size)) << a << " " << b;
    }
}

TEST(ToolbarArt, MenuButtonFacesDifferAndTheDisabledOneIsDimmest) {
    TestApp();
    for (const char* file : {"wnd_menu.png", "wnd_menu@2x.png"}) {
        SCOPED_TRACE(file);
        const QImage sprite = Read(QString::fromLatin1(file));
        const int size = sprite.height();
        int brightest[4] = {};
        // Takes the brightest fully opaque pixel of a cell; soft edges are left out because their
        // colour is not what appears on screen.
        for (int c = 0; c < 4; ++c) {
            const QImage cell = Cell(sprite, c, 0, size);
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    if (qAlpha(cell.pixel(x, y)) == 255) brightest[c] = std::max(brightest[c], qGray(cell.pixel(x, y)));
            for (int d = 0; d < c; ++d) EXPECT_NE(cell, Cell(sprite, d, 0, size)) << c << " " << d;
        }
        // The fourth cell is the disabled face, and the other three must each have a brighter
        // pixel than its brightest.
        for (int c = 0; c < 3; ++c) EXPECT_GT(brightest[c], brightest[3]) << c;
    }
}
