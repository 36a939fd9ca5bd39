// Printing end to end: the staged viewer under a window manager, Ctrl+P, the print dialog
// accepted with Enter, a real CUPS queue of the test's own whose cups-pdf back end writes a
// PDF; the PDF's page shows the picture, centred and fitted. A JPEG is printed from its own
// file, a WEBP from the JPEG copy written into the data folder's temp folder.
#include "e2e/viewer_session.h"

#include <QDir>
#include <QImageReader>

#include <csignal>

#include "support/private_cups.h"
#include "support/qt_print.h"
#include "support/window_manager.h"

using namespace e2e;

namespace {

const QColor kLeft(210, 40, 40), kRight(40, 40, 210);

// Left half one colour, right half another: a page that shows it upright and unmirrored shows
// the halves in this order.
QImage TwoHalves(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(kRight);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x) image.setPixelColor(x, y, kLeft);
    return image;
}

// The first page of a PDF drawn at a low resolution; a null image when it cannot be drawn.
QImage RenderPdfPage(const QString& pdf, const QString& outStem) {
    if (RunToEnd("pdftoppm", {"-r", "40", "-png", "-singlefile", pdf, outStem}, kRequestWaitMs) != 0) return {};
    return QImage(outStem + ".png").convertToFormat(QImage::Format_RGB32);
}

// The box of the page that is not paper.
QRect InkBox(const QImage& page) {
    QRect box;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QRgb p = page.pixel(x, y);
            if (std::min({qRed(p), qGreen(p), qBlue(p)}) < 200) box |= QRect(x, y, 1, 1);
        }
    return box;
}

QString LastLines(const QString& path, int count) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    return lines.mid(std::max<qsizetype>(0, lines.size() - count)).join('\n');
}

class ViewerPrint : public ::testing::Test {
protected:
    // Opens the picture, presses Ctrl+P, accepts the dialog and waits for the queue's PDF;
    // `afterAccept` runs at once after the key that accepts.
    QString PrintThroughTheDialog(const QString& picture, const std::function<void()>& afterAccept = {}) {
        if (!m_session.Start({picture})) {
            ADD_FAILURE() << "the viewer did not start";
            return {};
        }
        EXPECT_TRUE(m_session.WaitForCaptionStart(QFileInfo(picture).fileName())) << m_session.Caption().toStdString();
        EXPECT_TRUE(m_session.Keys({"ctrl+p"}));
        QString dialog;
        EXPECT_TRUE(WaitFor([&] { return !(dialog = PrintDialog()).isEmpty(); })) << "no print dialog";
        if (dialog.isEmpty()) return {};
        // Enter presses the dialog's default button, Print, on the default printer. A dialog
        // that has only just come up may miss the key; it is pressed again while the dialog
        // is still there. The dialog is gone once the viewer has taken the key, and the job is
        // handed over in the same step.
        bool accepted = false;
        for (int attempt = 0; attempt < 10 && !accepted; ++attempt) {
            m_session.X({"windowfocus", "--sync", dialog, "key", "Return"});
            accepted = WaitFor([&] { return PrintDialog().isEmpty(); }, 3000);
        }
        EXPECT_TRUE(accepted) << "the dialog stayed";
        if (afterAccept) afterAccept();
        QString pdf;
        qint64 lastSize = -1;
        EXPECT_TRUE(WaitFor([&] {
            const QStringList written = m_cups->WrittenPdfs();
            if (written.isEmpty()) return false;
            const qint64 size = QFileInfo(written.first()).size();
            const bool steady = size > 0 && size == lastSize;
            lastSize = size;
            if (steady) pdf = written.first();
            return steady;
        }, kReactionWaitMs)) << "no PDF; the scheduler's log ends:\n" << LastLines(m_cups->ErrorLog(), 30).toStdString();
        return pdf;
    }

    // The viewer's visible print dialog window, empty when there is none.
    QString PrintDialog() {
        QByteArray ids;
        m_session.X({"search", "--all", "--onlyvisible", "--pid", QString::number(m_session.Viewer().Pid()), "--name", "^Print$"},
                    &ids);
        return QString::fromLatin1(ids).split('\n', Qt::SkipEmptyParts).value(0).trimmed();
    }

    void ExpectPageShowsTheHalves(const QString& pdf, QSize picture) {
        const QImage page = RenderPdfPage(pdf, m_session.Root().path() + "/page");
        ASSERT_FALSE(page.isNull()) << pdf.toStdString();
        const QRect ink = InkBox(page);
        ASSERT_FALSE(ink.isEmpty());
        // fitted: as wide as the printable width allows (A4 or Letter at 40 dpi less margins)
        EXPECT_GT(ink.width(), page.width() * 7 / 10);
        EXPECT_NEAR(double(ink.width()) / ink.height(), double(picture.width()) / picture.height(), 0.05);
        // centred both ways
        EXPECT_NEAR(ink.center().x(), page.width() / 2, 3);
        EXPECT_NEAR(ink.center().y(), page.height() / 2, 3);
        const QPoint left(ink.left() + ink.width() / 4, ink.center().y());
        const QPoint right(ink.left() + ink.width() * 3 / 4, ink.center().y());
        EXPECT_LE(ColourDistance(page.pixel(left), kLeft.rgb()), 40) << QColor(page.pixel(left)).name().toStdString();
        EXPECT_LE(ColourDistance(page.pixel(right), kRight.rgb()), 40) << QColor(page.pixel(right)).name().toStdString();
    }

    void SetUp() override {
        if (!m_session.HasDisplay()) GTEST_SKIP() << "Xvfb could not start";
        if (::geteuid() != 0) GTEST_SKIP() << "the private print scheduler needs root for its own mount namespace";
        m_manager = std::make_unique<WindowManager>(m_session.Display());
        ASSERT_TRUE(m_manager->WaitUntilManaging()) << "openbox did not start";
        QDir().mkpath(m_session.Root().path() + "/cups");
        m_cups = std::make_unique<PrivateCups>(m_session.Root().path() + "/cups");
        ASSERT_TRUE(m_cups->IsRunning()) << "cupsd did not start";
        ASSERT_TRUE(m_cups->AddPdfQueue("glimmora-test-pdf"));
        m_session.WriteConfig();
    }

    QString TempPrintCopy() { return m_session.Root().dataFolder() + "temp/tempprint.jpg"; }

    ViewerSession m_session;
    std::unique_ptr<WindowManager> m_manager;
    std::unique_ptr<PrivateCups> m_cups;
};

}  // namespace

TEST_F(ViewerPrint, AJpegIsPrintedFromItsOwnFile) {
    const QImage picture = TwoHalves(400, 200);
    const QString path = SavePicture(m_session.Root(), "pictures/halves.jpg", picture);
    const QString pdf = PrintThroughTheDialog(path);
    ASSERT_FALSE(pdf.isEmpty());
    ExpectPageShowsTheHalves(pdf, picture.size());
    EXPECT_FALSE(QFileInfo::exists(TempPrintCopy())) << "a standard picture needs no print copy";
}

TEST_F(ViewerPrint, AWebpIsPrintedFromItsJpegCopyInTheTempFolder) {
    const QImage picture = TwoHalves(300, 200);
    const QString path = SavePicture(m_session.Root(), "pictures/half.webp", picture);
    const QString pdf = PrintThroughTheDialog(path);
    ASSERT_FALSE(pdf.isEmpty());
    ExpectPageShowsTheHalves(pdf, picture.size());
    QImageReader copy(TempPrintCopy());
    EXPECT_EQ(copy.format(), "jpeg");
    EXPECT_EQ(copy.size(), picture.size());
    EXPECT_TRUE(QFileInfo::exists(path)) << "the shown file stays as it is";
}

TEST_F(ViewerPrint, AViewerAskedToEndRightAfterPrintStillDeliversThePage) {
    // Large enough that painting and handing the page over outlast the way out.
    const QImage picture = TwoHalves(4000, 2000);
    const QString path = SavePicture(m_session.Root(), "pictures/large.jpg", picture);
    const QString pdf = PrintThroughTheDialog(path, [&] {
        ::kill(pid_t(m_session.Viewer().Pid()), SIGTERM);
        EXPECT_TRUE(m_session.Viewer().WaitForExit(kReactionWaitMs));
        EXPECT_EQ(m_session.Viewer().ExitCode(), 0);
    });
    ASSERT_FALSE(pdf.isEmpty());
    ExpectPageShowsTheHalves(pdf, picture.size());
}
