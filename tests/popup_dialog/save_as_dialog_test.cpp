// The save-as chooser: its filters, the proposed name, the completion of the chosen name, and
// the real chooser cancelled and confirmed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include "popup_dialog/message_box.h"
#include "popup_dialog/save_as_dialog.h"
#include "popup_fixture.h"

namespace {

// Creates an empty file, since the tests need only its existence. If it cannot be opened, the
// ASSERT leaves this helper and not the test that called it.
void Touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

TEST(SaveAsDialog, FiveFiltersWithJpegFirst) {
    // The order matters beyond the looks: a filter's position, counted from 0, is the index that
    // ChosenPath takes and GetFilterIndex returns.
    const QStringList filters = NameFiltersFromPipeList(QString::fromLatin1(kSaveAsFilter));
    EXPECT_EQ(filters, QStringList({"JPEG (*.jpg)", "PNG (*.png)", "BMP (*.bmp)", "GIF (*.gif)", "TIFF (*.tiff)"}));
}

TEST(SaveAsDialog, ProposedNameIsTheFirstFreeNumberUpTo99) {
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/pics.v2";  // a dot in the folder is not an extension
    QDir().mkpath(dir);
    const QString cat = dir + "/cat.png";
    // The proposal ends in .jpg whatever the source's type is, which matches the first filter.
    EXPECT_EQ(ProposeSaveName(cat), dir + "/cat(1).jpg");
    Touch(dir + "/cat(1).jpg");
    EXPECT_EQ(ProposeSaveName(cat), dir + "/cat(2).jpg");
    // Number 1 is taken already, so after this loop 99 is the one number left in the range.
    for (int n = 2; n <= 98; ++n) Touch(dir + QStringLiteral("/cat(%1).jpg").arg(n));
    EXPECT_EQ(ProposeSaveName(cat), dir + "/cat(99).jpg");
    Touch(dir + "/cat(99).jpg");
    EXPECT_EQ(ProposeSaveName(cat), dir + "/cat(99).jpg");  // all taken: the last is proposed anyway
    // The folder name has a dot and the file name has none. Cutting the whole path at its last dot
    // would propose "pics(1).jpg" beside the folder.
    EXPECT_EQ(ProposeSaveName(dir + "/noext"), dir + "/noext(1).jpg");
}

TEST(SaveAsDialog, ChosenPathKeepsWrittenTypesAndOtherwiseTakesTheFilters) {
    struct Case {
        const char* typed;
        int filter;
        const char* written;
    };
    // A known image extension is kept in either letter case, even against the filter: "x.bmp"
    // under the JPEG filter stays "x.bmp". Any other ending counts as part of the name and gets
    // the filter's extension after it, so "x.webp" with filter 1 becomes "x.webp.png" and "x."
    // with filter 4 becomes "x..tiff". An index outside the five filters, here 5 and -1, falls
    // back to .jpg.
    const Case cases[] = {
        {"/t/x", 0, "/t/x.jpg"}, {"/t/x", 1, "/t/x.png"}, {"/t/x", 2, "/t/x.bmp"}, {"/t/x", 3, "/t/x.gif"},
        {"/t/x", 4, "/t/x.tiff"}, {"/t/x", 5, "/t/x.jpg"}, {"/t/x", -1, "/t/x.jpg"},
        {"/t/x.bmp", 0, "/t/x.bmp"}, {"/t/x.dib", 1, "/t/x.dib"}, {"/t/x.jpeg", 1, "/t/x.jpeg"},
        {"/t/x.jfif", 2, "/t/x.jfif"}, {"/t/x.jpe", 3, "/t/x.jpe"}, {"/t/x.tif", 0, "/t/x.tif"},
        {"/t/x.TIFF", 0, "/t/x.TIFF"}, {"/t/x.gif", 4, "/t/x.gif"}, {"/t/x.PNG", 0, "/t/x.PNG"},
        {"/t/x.webp", 1, "/t/x.webp.png"}, {"/t/x.ico", 0, "/t/x.ico.jpg"}, {"/t/x.", 4, "/t/x..tiff"},
    };
    for (const Case& c : cases) EXPECT_EQ(ChosenPath(c.typed, c.filter), QString(c.written)) << c.typed << " " << c.filter;
}

// Runs `drive` on Qt's own chooser once it shows.
bool DriveChooser(DlgSaveAsFile& dialog, const std::function<void(QFileDialog*)>& drive) {
    bool driven = false;
    // Started before DoModal because that call blocks until the chooser is answered. The locals
    // captured by reference are still alive when the timer fires inside that call.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) {
                driven = true;
                drive(d);
                // `drive` closes the chooser, so the search ends here and does not go on through
                // the remaining windows.
                return;
            }
    });
    const bool ok = dialog.DoModal();
    EXPECT_TRUE(driven) << "the chooser never showed";
    return ok;
}

TEST(SaveAsDialog, RealChooserProposesTheNameAndCompletesByTheChosenFilter) {
    TestApp();
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/shots";
    QDir().mkpath(dir);
    DlgSaveAsFile dialog(nullptr);
    dialog.SetCurrentPath(dir + "/cat.png");

    QString proposed, selectedFilter;
    EXPECT_FALSE(DriveChooser(dialog, [&](QFileDialog* d) {
        // The values are copied out while the chooser is up and compared after it has closed.
        proposed = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        selectedFilter = d->selectedNameFilter();
        EXPECT_EQ(d->directory().absolutePath(), dir);
        d->reject();
    }));
    EXPECT_EQ(proposed, QStringLiteral("cat(1).jpg"));
    EXPECT_EQ(selectedFilter, QStringLiteral("JPEG (*.jpg)"));

    // A name without extension, the PNG type chosen: the PNG name is written.
    EXPECT_TRUE(DriveChooser(dialog, [&](QFileDialog* d) {
        d->selectNameFilter(QStringLiteral("PNG (*.png)"));
        // Selecting the filter in code is followed by the signal that a user's choice sends, so
        // whoever listens for it learns of the change.
        emit d->filterSelected(QStringLiteral("PNG (*.png)"));
        d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("small"));
        static_cast<QDialog*>(d)->accept();  // the chooser's own Save
    }));
    // The same dialog object is used again after a cancelled run. Index 1 is the PNG filter, so
    // the typed "small" is completed to "small.png".
    EXPECT_EQ(dialog.GetFilterIndex(), 1);
    EXPECT_EQ(dialog.GetChosenPath(), dir + "/small.png");
}

}  // namespace

namespace {

TEST(SaveAsDialog, ACompletedNameOfAnExistingFileIsAskedAboutFirst) {
    UseStagedSkins();
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    // This is the name that "x.webp" is completed to. The typed name itself does not exist, so the
    // chooser has no reason to ask about overwriting, and the question has to come after the
    // completion.
    Touch(dir + "/x.webp.jpg");
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        DlgSaveAsFile dialog(nullptr);
        dialog.SetCurrentPath(dir + "/cat.png");
        bool asked = false;
        // The question comes once the chooser has closed.
        QTimer watch;
        // A repeating timer is needed because the time at which the box appears is not known; it
        // keeps looking while DriveChooser below is blocked. The IsClosed check avoids clicking a
        // box that has been answered but is still visible.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (CMessageBox* box = FindShown<CMessageBox>(); box && !box->IsClosed()) {
                asked = true;
                // The right button means yes and the left one no.
                ClickControl(box, yes ? QStringLiteral("right_btn") : QStringLiteral("left_btn"));
            }
        });
        watch.start(20);
        const bool ok = DriveChooser(dialog, [&](QFileDialog* d) {
            d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("x.webp"));
            static_cast<QDialog*>(d)->accept();
        });
        EXPECT_TRUE(asked);
        // Answering no makes DoModal return false, the same result as a cancelled chooser.
        EXPECT_EQ(ok, yes);
        if (yes) {
            EXPECT_EQ(dialog.GetChosenPath(), dir + "/x.webp.jpg");
        }
    }
}

}  // namespace
