// The enhancement panel: its skin, what it reports to its owner and where it opens.
#include <gtest/gtest.h>

#include "popup_dialog/effect_wnd.h"
#include "popup_fixture.h"

namespace {

// Stands in for the toolbar window: records the messages the panel posts to it.
using RecordingOwner = MessageRecorderOf<QWidget>;

class EffectWndTest : public ::testing::Test {
protected:
    void SetUp() override { UseStagedSkins(); }
};

}  // namespace

// Each choice gets a fresh owner and panel, so the counts of 1 and then 2 belong to that choice
// alone.
TEST_F(EffectWndTest, EachChoiceReportsItsTagAndLosingTheFocusReportsNone) {
    const struct {
        const char* name;
        qintptr tag;
    } choices[] = {{"brighter", 1}, {"colorful", 2}, {"hd", 3}};
    for (const auto& c : choices) {
        RecordingOwner owner;
        CEffectWnd panel(&owner);
        panel.ShowAt(QRect(400, 400, 44, 40));
        ASSERT_TRUE(panel.SkinLoaded());
        EXPECT_EQ(panel.GetClientSize(), QSize(244, 116)) << "the size is the skin's";
        ASSERT_TRUE(ClickControl(&panel, QString::fromLatin1(c.name))) << c.name;
        // The panel posts its message instead of calling the owner, so nothing is recorded until
        // the events are handled.
        QCoreApplication::processEvents();
        ASSERT_EQ(owner.got.size(), 1) << c.name;
        EXPECT_EQ(owner.got[0], qMakePair(CEffectWnd::kMsgEffectChosen, c.tag)) << c.name;
        EXPECT_TRUE(panel.isVisible()) << "the owner closes it, not the panel itself";

        // Sent directly, so the test does not depend on a window manager moving the focus. The
        // report uses the same message as a choice, with tag 0.
        panel.SendMessage(skin::kMsgKillFocus, 0, 0);
        QCoreApplication::processEvents();
        ASSERT_EQ(owner.got.size(), 2);
        EXPECT_EQ(owner.got[1], qMakePair(CEffectWnd::kMsgEffectChosen, qintptr(0)));
    }
    // a click on the panel's card, away from the three choices, has no tag
    RecordingOwner owner;
    CEffectWnd panel(&owner);
    panel.ShowAt(QRect(400, 400, 44, 40));
    ASSERT_TRUE(ClickControl(&panel, QStringLiteral("effect_root")));
    QCoreApplication::processEvents();
    // Passes whether the click reports nothing or reports tag 0; only a choice's tag would fail.
    for (const auto& got : owner.got) EXPECT_EQ(got.second, 0);
}

TEST_F(EffectWndTest, NothingIsReportedBeforeThePanelIsBuilt) {
    RecordingOwner owner;
    // ShowAt is left out on purpose, so the panel exists as an object but has no skin window yet.
    CEffectWnd panel(&owner);
    panel.SendMessage(skin::kMsgKillFocus, 0, 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(owner.got.isEmpty());
}

TEST_F(EffectWndTest, OpensAboveTheButtonAndStaysOnTheScreen) {
    const QSize size(244, 116);
    const QRect work(0, 0, 1600, 1000);
    const struct {
        QRect button;
        QPoint want;
        const char* where;
    } cases[] = {
        {QRect(700, 900, 44, 40), QPoint(600, 774), "toolbar at the bottom"},
        {QRect(700, 40, 44, 40), QPoint(600, 0), "toolbar at the top: kept below the screen's top"},
        {QRect(30, 900, 44, 40), QPoint(0, 774), "near the left edge"},
        {QRect(1580, 900, 20, 40), QPoint(1356, 774), "near the right edge"},
    };
    // The panel is centred on the button with a gap of 10 above it, then kept inside the work
    // area. First case: 700 + 22 - 122 = 600 and 900 - 116 - 10 = 774. At the right edge 1580 + 10
    // - 122 = 1468 is too far, so x becomes 1600 - 244 = 1356.
    for (const auto& c : cases) EXPECT_EQ(CEffectWnd::PanelTopLeft(c.button, size, work), c.want) << c.where;

    RecordingOwner owner;
    CEffectWnd panel(&owner);
    panel.ShowAt(QRect(300, 400, 44, 40));
    // The same sum through the real window: 300 + 22 - 122 = 200 and 400 - 126 = 274.
    EXPECT_EQ(panel.GetClientRectOnScreen().topLeft(), QPoint(200, 274));
    EXPECT_TRUE(panel.isVisible());
}
