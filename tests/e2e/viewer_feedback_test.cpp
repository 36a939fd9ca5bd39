// The feedback dialog of the real viewer under a window manager: opened from the main menu,
// filled in and sent to a loopback HTTP server, closed by an accepted answer and by its close box.
#include "e2e/viewer_session.h"

#include "support/loopback_http_server.h"
#include "support/window_manager.h"

using namespace e2e;

namespace {

constexpr int kShadow = 9;
// The main menu (menu.xml): its list starts 144 units in, rows of 36 below an inset of 5; the
// feedback row is the sixth.
constexpr QPoint kFeedbackRow(144 + 47, 5 + 5 * 36 + 18);
// questionnaire.xml, in the dialog's card.
constexpr QSize kCard(432, 416);
constexpr QPoint kContent(216, 110), kEmail(216, 223), kPhone(216, 299), kCommit(216, 378), kClose(417, 15);

class ViewerFeedbackTest : public ::testing::Test {
protected:
    bool Begin(const LoopbackHttpServer& server) {
        if (!m_session.HasDisplay()) return false;
        m_manager = std::make_unique<WindowManager>(m_session.Display());
        EXPECT_TRUE(m_manager->WaitUntilManaging()) << "openbox did not start";
        m_session.WriteConfig("feedback_host=" + server.HostAndPort().toUtf8() + "\n");
        SavePicture(m_session.Root(), QStringLiteral("pics/p1.png"), GradientPicture(320, 200));
        EXPECT_TRUE(m_session.Start({m_session.Root().path() + "/pics/p1.png"}));
        EXPECT_TRUE(m_session.WaitForCaption([](const QString& c) { return c.contains("[1/1]"); }))
            << m_session.Caption().toStdString();
        return true;
    }
    // The first visible window of the viewer whose size is `size` (its drop shadow included).
    bool FindWindow(const QSize& size, ShownWindow* found) {
        return WaitFor([&] {
            for (const ShownWindow& w : m_session.VisibleWindows())
                if (w.rect.size() == size) {
                    *found = w;
                    return true;
                }
            return false;
        });
    }
    bool Gone(const QSize& size) {
        return WaitFor([&] {
            for (const ShownWindow& w : m_session.VisibleWindows())
                if (w.rect.size() == size) return false;
            return true;
        });
    }
    // A click at a point of a window's card (`shadow` units inside the window).
    bool ClickAt(const ShownWindow& w, QPoint cardPoint, int shadow = kShadow) {
        const QPoint p = w.rect.topLeft() + QPoint(shadow, shadow) + cardPoint;
        return m_session.X({"mousemove", "--sync", QString::number(p.x()), QString::number(p.y()), "click", "1"}) == 0;
    }
    bool TypeAt(const ShownWindow& w, QPoint cardPoint, const QString& text) {
        return ClickAt(w, cardPoint) && m_session.X({"type", "--delay", "15", text}) == 0;
    }
    // Opens the dialog through the main menu.
    bool OpenFeedback(ShownWindow* dialog) {
        if (!m_session.Keys({"m"})) return false;
        ShownWindow menu;
        if (!FindWindow(QSize(238, 260), &menu)) return false;
        return ClickAt(menu, kFeedbackRow, 0) &&
               FindWindow(kCard + QSize(2 * kShadow, 2 * kShadow), dialog);
    }

    ViewerSession m_session;
    std::unique_ptr<WindowManager> m_manager;
};

}  // namespace

TEST_F(ViewerFeedbackTest, SentFeedbackClosesTheDialogAndTheCloseBoxClosesItToo) {
    LoopbackHttpServer server({200, R"({"errno":0})"});
    ASSERT_GT(server.Port(), 0);
    if (!Begin(server)) GTEST_SKIP() << "Xvfb could not start";
    const QSize dialogSize = kCard + QSize(2 * kShadow, 2 * kShadow);

    ShownWindow dialog;
    ASSERT_TRUE(OpenFeedback(&dialog)) << "no feedback dialog";
    ASSERT_TRUE(TypeAt(dialog, kContent, QStringLiteral("Pictures open slowly")));
    ASSERT_TRUE(TypeAt(dialog, kEmail, QStringLiteral("me@example.org")));
    ASSERT_TRUE(TypeAt(dialog, kPhone, QStringLiteral("13912345678")));
    ASSERT_TRUE(ClickAt(dialog, kCommit));
    ASSERT_TRUE(server.WaitForRequests(1));
    const QList<QPair<QByteArray, QByteArray>> fields = MultipartFields(server.Requests().value(0));
    ASSERT_EQ(fields.size(), 5);
    EXPECT_EQ(fields[0], qMakePair(QByteArray("suggest"), QByteArray("Pictures open slowly")));
    EXPECT_EQ(fields[1], qMakePair(QByteArray("email"), QByteArray("me@example.org")));
    EXPECT_EQ(fields[2], qMakePair(QByteArray("phone"), QByteArray("13912345678")));
    EXPECT_EQ(fields[3], qMakePair(QByteArray("type"), QByteArray("25")));
    // the statistics component beside the viewer describes the system
    EXPECT_EQ(fields[4].first, "system");
    EXPECT_FALSE(fields[4].second.isEmpty());
    EXPECT_TRUE(Gone(dialogSize)) << "the accepted feedback leaves the dialog open";

    // A second one, closed with its close box while nothing is sent.
    ShownWindow again;
    ASSERT_TRUE(OpenFeedback(&again)) << "the dialog does not open a second time";
    ASSERT_TRUE(ClickAt(again, kClose));
    EXPECT_TRUE(Gone(dialogSize)) << "the close box leaves the dialog open";
    EXPECT_EQ(server.Requests().size(), 1);
    EXPECT_TRUE(m_session.IsResponsive());
}
