// The enhancement button of the real viewer under a window manager: Ctrl+E opens the panel, a
// click outside it closes it and changes nothing, choosing "hd" shows the picture and the next
// one sharpened, exactly as the effect makes the unenhanced frames.
#include "e2e/viewer_session.h"

#include "image/obj_image.h"
#include "image/view_effect.h"
#include "support/window_manager.h"

using namespace e2e;

namespace {

// The viewer's visible windows smaller than its main window (the panel, when it is open).
QList<QRect> OtherWindows(ViewerSession& s) {
    QList<QRect> out;
    QByteArray ids;
    s.X({"search", "--onlyvisible", "--pid", QString::number(s.Viewer().Pid()), "--name", ""}, &ids);
    for (const QString& id : QString::fromLatin1(ids).split('\n', Qt::SkipEmptyParts)) {
        const QRect r = s.WindowGeometry(id.trimmed());
        if (r.isEmpty()) continue;
        // the search also lists the main window's frame and some windows more than once
        if (r.width() > 1 && r.width() < kWindowWidth && r.height() < kWindowHeight && !out.contains(r)) out.append(r);
    }
    return out;
}

// Where the picture is on screen: the pixels of the image area that are not canvas.
QRect PictureOnScreen(const QImage& screen, const QRect& area) {
    QRect found;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (ColourDistance(screen.pixel(x, y), kCanvas.rgb()) > 0) found |= QRect(x, y, 1, 1);
    return found;
}

// Textured, and never the canvas colour (blue stays at 100 or above).
QImage Textured(int w, int h, unsigned seed) {
    QImage image(w, h, QImage::Format_RGB32);
    unsigned v = seed;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            v = v * 1103515245u + 12345u;
            image.setPixel(x, y, qRgb((v >> 16) & 255, (x * 3 + y) & 255, 100 + ((v >> 8) % 120)));
        }
    return image;
}

QImage Sharpened(const QImage& shown) {
    FCObjImage frame;
    if (!FCObjImage::FromQImage(shown, frame, QImage::Format_ARGB32)) return {};
    view_effect::ApplyEffect(3, frame);
    return frame.ToQImage().convertToFormat(QImage::Format_RGB32);
}

// Pixels in which two pictures differ (-1 for different sizes).
int Differing(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

class ViewerEnhanceTest : public ::testing::Test {
protected:
    bool Begin() {
        if (!m_session.HasDisplay()) return false;
        m_manager = std::make_unique<WindowManager>(m_session.Display());
        EXPECT_TRUE(m_manager->WaitUntilManaging()) << "openbox did not start";
        m_session.WriteConfig();
        for (unsigned i = 1; i <= 3; ++i)
            SavePicture(m_session.Root(), QStringLiteral("pics/p%1.png").arg(i), Textured(320, 200, i));
        EXPECT_TRUE(m_session.Start({m_session.Root().path() + "/pics/p1.png"}));
        EXPECT_TRUE(m_session.WaitForCaption([](const QString& c) { return c.contains("[1/3]"); }))
            << m_session.Caption().toStdString();
        AwayWithThePointer();
        return true;
    }
    // The pointer over the caption strip: no page-turn arrows over the picture.
    void AwayWithThePointer() { m_session.X({"mousemove", "500", "12"}); }
    QImage Shown() {
        const QImage screen = m_session.SettledScreenshot();
        const QRect where = PictureOnScreen(screen, m_session.Place().ImageArea());
        return screen.copy(where).convertToFormat(QImage::Format_RGB32);
    }
    QImage Toolbar() {
        const WindowPlace& p = m_session.Place();
        return m_session.SettledScreenshot().copy(p.x, p.y + p.height - kToolbarBand, p.width, kToolbarBand);
    }
    bool OpenPanel(QRect* panel) {
        if (!m_session.Keys({"ctrl+e"})) return false;
        QList<QRect> others;
        const bool one = WaitFor([&] {
            others = OtherWindows(m_session);
            if (others.size() != 1) return false;
            *panel = others[0];
            return true;
        });
        if (!one) ADD_FAILURE() << "small windows of the viewer: " << others.size();
        return one;
    }
    bool PanelClosed() {
        return WaitFor([&] { return OtherWindows(m_session).isEmpty(); });
    }

    ViewerSession m_session;
    std::unique_ptr<WindowManager> m_manager;
};

}  // namespace

TEST_F(ViewerEnhanceTest, AClickOutsideThePanelClosesItAndLeavesThePicture) {
    if (!Begin()) GTEST_SKIP() << "Xvfb could not start";
    const QImage picture = Shown();
    const QImage toolbar = Toolbar();
    ASSERT_EQ(picture.size(), QSize(320, 200));

    QRect panel;
    ASSERT_TRUE(OpenPanel(&panel));
    EXPECT_NE(Toolbar(), toolbar) << "the button shows its checked mark while the panel is open";
    const WindowPlace& p = m_session.Place();
    EXPECT_LT(panel.bottom(), p.y + p.height - kToolbarBand + 20) << "the panel stands above the toolbar";

    // a click on the picture, away from the panel
    m_session.X({"mousemove", QString::number(p.x + 60), QString::number(p.y + 80), "click", "1"});
    ASSERT_TRUE(PanelClosed());
    AwayWithThePointer();
    EXPECT_EQ(Toolbar(), toolbar) << "the checked mark is cleared";
    EXPECT_EQ(Differing(Shown(), picture), 0) << "nothing was enhanced";
}

TEST_F(ViewerEnhanceTest, ChoosingHdShowsThisAndTheNextPictureSharpened) {
    if (!Begin()) GTEST_SKIP() << "Xvfb could not start";
    const QImage first = Shown();
    ASSERT_TRUE(m_session.Keys({"Right"}));
    ASSERT_TRUE(m_session.WaitForCaptionStart("p2.png"));
    const QImage second = Shown();
    ASSERT_TRUE(m_session.Keys({"Left"}));
    ASSERT_TRUE(m_session.WaitForCaptionStart("p1.png"));
    ASSERT_EQ(Differing(Shown(), first), 0);

    QRect panel;
    ASSERT_TRUE(OpenPanel(&panel));
    // "hd" is the right-hand choice; click the middle of the panel's right third
    m_session.X({"mousemove", QString::number(panel.left() + panel.width() * 5 / 6),
                 QString::number(panel.center().y()), "click", "1"});
    ASSERT_TRUE(PanelClosed());
    AwayWithThePointer();
    EXPECT_EQ(Differing(Shown(), Sharpened(first)), 0) << "the shown picture is sharpened";
    ASSERT_TRUE(m_session.Keys({"Right"}));
    ASSERT_TRUE(m_session.WaitForCaptionStart("p2.png"));
    EXPECT_EQ(Differing(Shown(), Sharpened(second)), 0) << "and so is the next one";
}
