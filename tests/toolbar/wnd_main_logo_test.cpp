// The logo: its two sizes and the picture each shows.
#include "toolbar_fixture.h"

#include <QTest>

#include "toolbar/wnd_main_logo.h"

namespace {

// Puts the logo into a plain parent widget, switches it with SetLarge and checks the window
// geometry, which of two items is visible, and the pixels of a grab. The parent is shown and
// exposed before a test body runs. Each test drives one logo through several sizes in a row, so
// every switch starts from the state the previous one left.
class LogoTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        m_main = std::make_unique<QWidget>();
        m_main->resize(400, 300);
        m_logo = new WndMainLogo;
        // This rectangle is 94 by 24, neither 95 by 23 nor 27 by 23, so the geometry checks pass
        // only if SetLarge resizes the window itself.
        m_logo->Create(m_main.get(), CWidgetRect(9, 6, 103, 30));
        m_main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_main.get()));
    }
    void TearDown() override { m_main.reset(); }

    std::unique_ptr<QWidget> m_main;
    WndMainLogo* m_logo = nullptr;
};

}  // namespace

// The small size comes twice, before and after the large one, so the way back is checked too.
TEST_F(LogoTest, LargeAndSmallSizesShowOnePictureFillingTheWindow) {
    const struct {
        bool large;
        QRect geometry;
        int shownItem;
    } cases[] = {
        {false, QRect(11, 6, 27, 23), WndMainLogo::kItemSmall},
        {true, QRect(9, 6, 95, 23), WndMainLogo::kItemLarge},
        {false, QRect(11, 6, 27, 23), WndMainLogo::kItemSmall},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.large);
        m_logo->SetLarge(c.large);
        EXPECT_EQ(m_logo->geometry(), c.geometry);
        EXPECT_EQ(m_logo->IsLarge(), c.large);
        const CWidgetItem* shown = m_logo->FindItem(c.shownItem);
        // Works only while the two item ids are 0 and 1: 1 - 0 gives 1 and 1 - 1 gives 0.
        const CWidgetItem* hidden = m_logo->FindItem(1 - c.shownItem);
        EXPECT_TRUE(shown->IsVisible());
        EXPECT_FALSE(hidden->IsVisible());
        EXPECT_EQ(shown->GetRect(), CWidgetRect(0, 0, c.geometry.width(), c.geometry.height()));
        // The picture drawn is the shown item's own, unstretched: it is the window's size.
        const auto* image = static_cast<const widget_window::CWidgetItemImage*>(shown);
        ASSERT_TRUE(image->GetImage().IsValid());
        EXPECT_EQ(QSize(image->GetImage().Width(), image->GetImage().Height()), c.geometry.size());
    }
}

TEST_F(LogoTest, TheMarkShowsItsAccentOverTheDarkBackground) {
    for (bool large : {true, false}) {
        SCOPED_TRACE(large);
        m_logo->SetLarge(large);
        const QImage shown = m_logo->grab().toImage();
        int accent = 0;
        int word = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QColor c = shown.pixelColor(x, y);
                if (c.red() > 200 && c.green() < 160 && c.blue() < 80) ++accent;
                // The small logo is 27 pixels wide, so its x ends at 26 and word stays 0 there.
                if (x >= 27 && c.red() > 180 && c.green() > 180 && c.blue() > 180) ++word;
            }
        EXPECT_GT(accent, 0);
        // Light letters to the right of the mark only on the large logo.
        EXPECT_EQ(word > 20, large);
        EXPECT_EQ(shown.pixel(shown.width() - 1, 0), qRgb(0x27, 0x27, 0x27));
    }
}
