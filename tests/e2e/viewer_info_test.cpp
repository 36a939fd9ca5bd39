// The picture-information window of the real viewer under a window manager: Tab opens it
// against the toolbar's right-hand button, it follows the main window when the window manager
// moves that, and Tab closes it again while it has the focus.
#include "e2e/viewer_session.h"

#include "support/window_manager.h"

using namespace e2e;

namespace {

// The skinned window's drop shadow around its card, on each side.
constexpr int kShadow = 9;

class ViewerInfoTest : public ::testing::Test {
protected:
    bool Begin() {
        if (!m_session.HasDisplay()) return false;
        m_manager = std::make_unique<WindowManager>(m_session.Display());
        EXPECT_TRUE(m_manager->WaitUntilManaging()) << "openbox did not start";
        m_session.WriteConfig();
        SavePicture(m_session.Root(), QStringLiteral("pics/p1.png"), GradientPicture(320, 200));
        SavePicture(m_session.Root(), QStringLiteral("pics/p2.png"), SolidPicture(200, 320, QColor(90, 140, 200)));
        EXPECT_TRUE(m_session.Start({m_session.Root().path() + "/pics/p1.png"}));
        EXPECT_TRUE(m_session.WaitForCaption([](const QString& c) { return c.contains("[1/2]"); }))
            << m_session.Caption().toStdString();
        return true;
    }
    QList<ShownWindow> Windows() { return m_session.VisibleWindows(); }
    // The information window: the one that is narrower than the main window but tall.
    bool FindInfo(ShownWindow* info) {
        return WaitFor([&] {
            for (const ShownWindow& w : Windows())
                if (w.rect.width() < kWindowWidth / 2 && w.rect.height() > 300) {
                    *info = w;
                    return true;
                }
            return false;
        });
    }
    bool InfoClosed() {
        return WaitFor([&] {
            for (const ShownWindow& w : Windows())
                if (w.rect.width() < kWindowWidth / 2 && w.rect.height() > 300) return false;
            return true;
        });
    }
    QString MainWindowId() {
        for (const ShownWindow& w : Windows())
            if (w.rect.size() == QSize(kWindowWidth, kWindowHeight)) return w.id;
        return {};
    }

    ViewerSession m_session;
    std::unique_ptr<WindowManager> m_manager;
};

}  // namespace

TEST_F(ViewerInfoTest, TabOpensItAboveTheToolbarItFollowsTheWindowAndTabClosesIt) {
    if (!Begin()) GTEST_SKIP() << "Xvfb could not start";
    ASSERT_TRUE(m_session.Keys({"Tab"}));
    ShownWindow info;
    ASSERT_TRUE(FindInfo(&info)) << "no information window";
    const WindowPlace& p = m_session.Place();
    const QRect card = info.rect.adjusted(kShadow, kShadow, -kShadow, -kShadow);
    const int toolbarTop = p.y + p.height - kToolbarBand;
    EXPECT_GT(card.bottom(), toolbarTop) << "its bottom edge is on the button's top, inside the toolbar band";
    EXPECT_LT(card.bottom(), toolbarTop + kToolbarBand / 2);
    EXPECT_EQ(card.right(), kScreenWidth - 1) << "beside the right-hand button, pulled inside the screen";

    // the window manager moves the main window: the information window comes along
    const QString main = MainWindowId();
    ASSERT_FALSE(main.isEmpty());
    const QRect mainBefore = m_session.WindowGeometry(main);
    ASSERT_EQ(m_session.X({"windowmove", "--sync", main, QString::number(mainBefore.x() + 30),
                           QString::number(mainBefore.y() + 50)}), 0);
    const QRect mainAfter = m_session.WindowGeometry(main);
    ASSERT_NE(mainAfter.topLeft(), mainBefore.topLeft()) << "the window manager did not move the window";
    ShownWindow moved;
    EXPECT_TRUE(WaitFor([&] { return FindInfo(&moved) && moved.rect.y() - info.rect.y() == mainAfter.y() - mainBefore.y(); }))
        << "moved from " << info.rect.y() << " to " << moved.rect.y() << ", the main window by "
        << mainAfter.y() - mainBefore.y();

    // Tab typed into the information window itself closes it
    ASSERT_EQ(m_session.X({"windowfocus", "--sync", moved.id}), 0);
    ASSERT_EQ(m_session.X({"key", "Tab"}), 0);
    EXPECT_TRUE(InfoClosed());
    EXPECT_TRUE(m_session.IsResponsive());
}
