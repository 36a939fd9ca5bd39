// glimmora-tool rotate: the viewer's turn saved into the file, as with rotate_auto_save on.
#include <gtest/gtest.h>

#include "decode/exif_fixture.h"
#include "support/temp_root.h"

#include <QDir>
#include <QImageReader>
#include <QProcess>

namespace {

// Gives the tool's own exit code, or -1 when it crashed, did not start or ran past 60 seconds;
// `err` is filled only after a normal exit.
int RunRotate(const QStringList& args, QByteArray* err = nullptr) {
    QProcess p;
    p.start(QStringLiteral(GLIMMORA_STAGE_DIR "/glimmora-tool"), QStringList{QStringLiteral("rotate")} + args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) return -1;
    if (err) *err = p.readAllStandardError();
    return p.exitCode();
}


TEST(RotateCommand, AJpegTagIsRewrittenInPlaceAndAPngIsSavedTurned) {
    TempRoot root;
    const QString jpeg = root.path() + "/a.jpg";
    ASSERT_TRUE(fixture::WriteFile(jpeg, fixture::Encode(fixture::Gradient(40, 30), "JPG")));
    // The tag must exist before the turn so that its value can be overwritten where it stands;
    // `before` is read after this edit, so it already holds orientation 1.
    fixture::EditExif(jpeg, [](Exiv2::ExifData& e) { fixture::SetShort(e, "Exif.Image.Orientation", 1); });
    const QByteArray before = fixture::ReadFile(jpeg);
    ASSERT_EQ(RunRotate({jpeg, "cw"}), 0);
    // A clockwise turn takes orientation 1 (upright) to 6 (90 degrees), and a second one takes 6
    // to 3 (180 degrees).
    EXPECT_EQ(fixture::ReadOrientation(jpeg), 6);
    ASSERT_EQ(RunRotate({jpeg, "cw"}), 0);
    EXPECT_EQ(fixture::ReadOrientation(jpeg), 3);
    const QByteArray after = fixture::ReadFile(jpeg);
    ASSERT_EQ(after.size(), before.size());
    int differing = 0;
    for (int i = 0; i < after.size(); ++i) differing += after[i] != before[i];
    // Going from 1 to 3 changes only the low byte of the 16-bit tag, so one differing byte in a
    // file of equal size shows that the picture data was not encoded again.
    EXPECT_EQ(differing, 1);

    const QString png = root.path() + "/b.png";
    const QImage picture = fixture::Gradient(40, 30);
    ASSERT_TRUE(fixture::WriteFile(png, fixture::Encode(picture, "PNG")));
    ASSERT_EQ(RunRotate({png, "ccw"}), 0);
    // Here the pixels themselves are turned, 40x30 becoming 30x40; both sides are converted to
    // RGB32 so that a different stored pixel format does not count as a difference.
    EXPECT_EQ(QImageReader(png).read().convertToFormat(QImage::Format_RGB32),
              picture.transformed(QTransform().rotate(-90)).convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(QDir(root.path()).entryList({"tmp*"}, QDir::Files), QStringList());
}

TEST(RotateCommand, BadUseAndBadFilesAreRefused) {
    TempRoot root;
    const QString png = root.path() + "/b.png";
    ASSERT_TRUE(fixture::WriteFile(png, fixture::Encode(fixture::Gradient(8, 8), "PNG")));
    const QString broken = root.path() + "/c.png";
    ASSERT_TRUE(fixture::WriteFile(broken, "not a picture"));
    // Wrong arguments, an unknown direction or none at all, give 1, while a file that cannot be
    // decoded gives 2.
    EXPECT_EQ(RunRotate({png, "left"}), 1);
    EXPECT_EQ(RunRotate({png}), 1);
    QByteArray err;
    EXPECT_EQ(RunRotate({broken, "cw"}, &err), 2);
    EXPECT_TRUE(err.contains("cannot decode")) << err.constData();
    EXPECT_EQ(fixture::ReadFile(broken), QByteArray("not a picture"));
}

}  // namespace
