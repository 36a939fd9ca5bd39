// The welcome screen in views of every height: a tall view keeps the slogan, the usual gap and
// the open button; a short one (a small screen at a large scale factor: 207 logical pixels at
// 3x on 1600 x 900) closes the gap up, and the open button always stays whole inside the view.
#include "image_view_fixture.h"

#include <cstdlib>

using namespace main_view;

namespace {

class Plain : public CWidgetItem {
public:
    Plain(int id, CWidgetRect rect) : CWidgetItem(id) { SetRect(rect); }
    void Draw(QPainter&) override {}
};

class LayoutWindow : public CWidgetWindow {};

}  // namespace

TEST(WelcomeLayout, TheOpenButtonStaysWholeInsideViewsOfEveryHeight) {
    TestApp();
    // Heights from roomy to shorter than the slogan and the button together.
    for (int height : {600, 368, 367, 366, 300, 230, 207, 198, 150}) {
        SCOPED_TRACE(height);
        LayoutWindow window;
        window.resize(533, height);
        window.SetLayout(new CMainViewLayout(40));
        window.AddItem(new Plain(kItemWelcomeSlogan, CWidgetRect(0, 0, 240, 150)));
        window.AddItem(new Plain(kItemWelcomeOpen, CWidgetRect(0, 0, 226, 48)));
        window.Relayout();
        const CWidgetRect slogan = window.FindItem(kItemWelcomeSlogan)->GetRect();
        const CWidgetRect button = window.FindItem(kItemWelcomeOpen)->GetRect();
        EXPECT_EQ(slogan.Width(), 240);
        EXPECT_EQ(slogan.Height(), 150);
        EXPECT_EQ(button.Width(), 226);
        EXPECT_EQ(button.Height(), 48);
        EXPECT_EQ(button.left, slogan.left + 7);
        EXPECT_GE(button.top, 0);
        EXPECT_LE(button.bottom, height) << "the open button is cut off";
        EXPECT_GE(button.top, slogan.bottom) << "the button covers the slogan";
        const int gap = button.top - slogan.bottom;
        const int usualTop = (height - 150 - 52) / 2;
        if (usualTop + 150 + 87 + 48 <= height) {
            // Room enough: the usual place, 87 below the slogan, the pair a little above the middle.
            EXPECT_EQ(gap, 87);
            EXPECT_EQ(slogan.top, usualTop);
        } else if (height >= 150 + 48 + 16) {
            // The pair centred, its gap no larger than usual, the slogan whole too.
            EXPECT_LE(gap, 87);
            EXPECT_GE(slogan.top, 0);
            EXPECT_LE(std::abs(slogan.top - (height - button.bottom)), 1);
        }
    }
}
