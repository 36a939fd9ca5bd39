// glimmora-tool render --zoom: the back buffer of a zoomed view, from outside.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QProcess>

#include "support/temp_root.h"
#include "support/viewer_process.h"

namespace {

// Draws a marker picture, has the tool render it in a separate process, and checks chosen pixels
// of the written PNG or the exit code. RunTool returns -1 when the process has not finished within
// 60 seconds, a value no test here expects, so a hang fails the check.
int RunTool(const QStringList& args) {
    QProcess p;
    p.setProcessEnvironment(ViewerEnvironment());
    p.start(StagedProgram("glimmora-tool"), args);
    if (!p.waitForFinished(60000)) return -1;
    return p.exitCode();
}

// Black, with a white 6 x 6 marker centred on picture pixel (200, 150).
QString MarkerPicture(const TempRoot& root) {
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(Qt::black);
    // The temporary painter ends with this statement, so nothing is still painting on the picture
    // when it is saved.
    QPainter(&picture).fillRect(197, 147, 6, 6, Qt::white);
    const QString path = root.path() + "/marker.png";
    picture.save(path);
    return path;
}

}  // namespace

TEST(ToolRenderZoom, TheAnchorKeepsShowingThePicturePixelUnderIt) {
    TempRoot root;
    const QString input = MarkerPicture(root);
    const QString output = root.path() + "/out.png";
    // Fitted into 200 x 150 the ratio is 0.5, so the view point (100, 75) shows picture pixel (200, 150).
    ASSERT_EQ(RunTool({"render", input, output, "--fit", "200", "150", "--zoom", "2", "--at", "100", "75"}), 0);
    const QImage view(output);
    ASSERT_EQ(view.size(), QSize(200, 150));
    EXPECT_GT(qGray(view.pixel(100, 75)), 200) << "the marker stays under the anchor";
    // At ratio 2 the 6 pixel marker spans 12, from 94 to 106, so 88 is black and 95 white. At
    // ratio 1 it would start at 97 and leave 95 black.
    EXPECT_LT(qGray(view.pixel(100 - 12, 75)), 40) << "and is drawn at twice its size, no more";
    EXPECT_GT(qGray(view.pixel(100 - 5, 75)), 200);
}

TEST(ToolRenderZoom, BelowTheFitThePictureIsCentredOverTheCanvas) {
    TempRoot root;
    const QString input = MarkerPicture(root);
    const QString output = root.path() + "/small.png";
    ASSERT_EQ(RunTool({"render", input, output, "--fit", "200", "150", "--zoom", "0.25"}), 0);
    const QImage view(output);
    ASSERT_EQ(view.size(), QSize(200, 150));
    EXPECT_EQ(QColor(view.pixel(3, 3)), QColor(39, 39, 39));
    EXPECT_EQ(QColor(view.pixel(60, 45)), QColor(Qt::black)) << "100 x 75 picture centred at (50, 37)";
    // 400 x 300 at 0.25 is 100 x 75, so the left edge is (200 - 100) / 2 = 50 and (48, 36) lies
    // just outside the corner.
    EXPECT_EQ(QColor(view.pixel(48, 36)), QColor(39, 39, 39));
}

TEST(ToolRenderZoom, BadOptionsAreRefused) {
    TempRoot root;
    const QString input = MarkerPicture(root);
    const QString output = root.path() + "/x.png";
    EXPECT_EQ(RunTool({"render", input, output, "--zoom", "2"}), 1) << "a view needs its size";
    EXPECT_EQ(RunTool({"render", input, output, "--fit", "200", "150", "--zoom", "-1"}), 1);
    // An anchor without a zoom is refused too.
    EXPECT_EQ(RunTool({"render", input, output, "--fit", "200", "150", "--at", "1", "1"}), 1);
    // The options are valid here and the input is missing, hence 2 instead of 1.
    EXPECT_EQ(RunTool({"render", root.path() + "/none.png", output, "--fit", "20", "20", "--zoom", "1"}), 2);
}
