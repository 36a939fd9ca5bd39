// A quarter turn from the view with "save rotation" on: the file is saved turned, the view and the
// stand-in pixels it keeps are turned, and a save that fails is reported.
#include "image_view_fixture.h"

#include "view_render/view_render.h"

#include <QImageReader>

namespace {

class RotateSavedTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        config().rotate_auto_save = true;
        CCurrentImageState::Instance().SetSaveErrorHook([this] { ++saveErrors; });
    }
    void TearDown() override {
        config().rotate_auto_save = false;
        CCurrentImageState::Instance().SetSaveErrorHook({});
        ViewTest::TearDown();
    }
    int saveErrors = 0;
};

TEST_F(RotateSavedTest, ThePictureIsSavedTurnedAndTheStandInTurnsWithIt) {
    const QString path = WritePicture(root, "wide.png", 300, 100);
    Open(path);
    ASSERT_NE(view->GetView(), nullptr);
    view->RotateView(1);
    EXPECT_EQ(QImageReader(path).size(), QSize(100, 300));
    ASSERT_NE(view->GetView(), nullptr);
    EXPECT_EQ(view->GetView()->ImageWidth(), 100);
    EXPECT_EQ(view->GetView()->ImageHeight(), 300);
    // The last frame stands in for the file until new frames are made: upright like the view.
    const imaging::MemoryBitmapPtr& standIn = CCurrentImageState::Instance().GetInMemorySource();
    ASSERT_TRUE(standIn);
    EXPECT_LT(standIn->GetSize().width, standIn->GetSize().height);
    EXPECT_EQ(saveErrors, 0);
}

TEST_F(RotateSavedTest, AFailedSaveIsReported) {
    // The file went away behind the viewer's back and a folder took its name.
    const QString path = WritePicture(root, "gone.png", 60, 40);
    Open(path);
    QFile::remove(path);
    QDir().mkpath(path);
    view->RotateView(1);
    EXPECT_EQ(saveErrors, 1);
    EXPECT_TRUE(QFileInfo(path).isDir());
    ASSERT_NE(view->GetView(), nullptr) << "the turn is still shown";
    EXPECT_EQ(view->GetView()->ImageWidth(), 40);
}

}  // namespace
