// Saving the current picture: over itself, to a type nothing writes, a resized copy from another
// thread, and quarter turns saved into the file when the setting asks for it.
#include <gtest/gtest.h>

#include "app_config.h"
#include "decode/current_image_state.h"
#include "decode/exif_fixture.h"
#include "decode/tiff_pages_writer.h"
#include "support/gui_app.h"
#include "support/temp_root.h"

#include <QDir>
#include <QImageReader>

#include <thread>

namespace {

// Each test gets a state and a folder of its own, writes gradient pictures into it and drives the
// state as a viewer would: open, turn, save. The results are then read from the disk and from the
// picture still held by the state. The settings object is shared by the whole process, so a test
// that switches on saving of turns relies on TearDown to switch it off again.
class SavingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureGuiApplication(); }
    void SetUp() override {
        folder = root.path() + "/pics";
        QDir().mkpath(folder);
        // Counts the save errors instead of showing them, so the tests can tell one message from
        // none.
        state.SetSaveErrorHook([this] { ++saveErrors; });
    }
    void TearDown() override {
        state.Close();
        CAppConfig::Instance().rotate_auto_save = false;
    }
    // `orientation` 0 writes no EXIF block at all.
    QString Jpeg(const QString& name, int w, int h, int orientation) {
        const QString path = folder + u'/' + name;
        EXPECT_TRUE(fixture::WriteFile(path, fixture::Encode(fixture::Gradient(w, h), "JPG", 90)));
        if (orientation)
            fixture::EditExif(path, [&](Exiv2::ExifData& e) { fixture::SetShort(e, "Exif.Image.Orientation", orientation); });
        return path;
    }
    QString Png(const QString& name, int w, int h) {
        const QString path = folder + u'/' + name;
        EXPECT_TRUE(fixture::WriteFile(path, fixture::Encode(fixture::Gradient(w, h), "PNG")));
        return path;
    }
    // The names come sorted, so lists can be compared directly. Hidden files are left out.
    QStringList FolderNames() const { return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot); }

    TempRoot root;
    QString folder;
    CCurrentImageState state;
    int saveErrors = 0;
};

TEST_F(SavingTest, SavingOverTheShownFileReloadsThePicture) {
    const QString path = Jpeg("shown.jpg", 64, 40, 6);
    state.Open(path);
    ASSERT_TRUE(state.GetPicture());
    // A bare pointer, used to check that the reload happens inside the same object; other holders
    // of the picture then see the new file too.
    const CWICImageLoader* picture = state.GetPicture().get();
    const auto oldDecoder = state.GetPicture()->decoder();
    const QByteArray before = fixture::ReadFile(path);

    // The source was written at quality 90, so 50 is sure to give other bytes.
    ASSERT_TRUE(state.SaveAs(path, 50));
    EXPECT_EQ(saveErrors, 0);
    EXPECT_NE(fixture::ReadFile(path), before) << "written anew at another quality";
    // The same picture object, reading the new file: shown turned as before.
    ASSERT_EQ(state.GetPicture().get(), picture);
    EXPECT_NE(state.GetPicture()->decoder(), oldDecoder);
    EXPECT_EQ(state.GetPicture()->metadata().orientation, 6);
    // The file is stored as 64x40 with tag 6, so the shown width is the stored height, 40. A tag
    // that was lost, or a turn applied twice, would give 64.
    EXPECT_EQ(state.GetPicture()->GetDisplaySize().width, 40);
    const imaging::MemoryBitmapPtr pixels = state.GetPicture()->GetFullBitmap(false);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->GetSize().width, 40);
    EXPECT_EQ(FolderNames(), QStringList{"shown.jpg"});
}

TEST_F(SavingTest, ATypeNothingWritesFailsAndShowsTheSaveError) {
    const QString path = Png("a.png", 20, 10);
    state.Open(path);
    const QByteArray before = fixture::ReadFile(path);
    EXPECT_FALSE(state.SaveAs(folder + "/x.webp", 80));
    EXPECT_EQ(saveErrors, 1);
    EXPECT_EQ(FolderNames(), QStringList{"a.png"});
    EXPECT_EQ(fixture::ReadFile(path), before);
    // Nothing to save without a picture: no message either.
    state.Close();
    // Returns false like a failed save, but the error count stays at 1.
    EXPECT_FALSE(state.SaveAs(folder + "/b.png", 80));
    EXPECT_EQ(saveErrors, 1);
}

TEST_F(SavingTest, TheResizedCopyIsMadeOnAnotherThreadWithoutMetadata) {
    // Stored as 80x60 with tag 6, so it is shown as 60x80. The sizes 15x20 and 30x40 below keep
    // that upright 3:4 shape.
    const QString path = Jpeg("big.jpg", 80, 60, 6);
    state.Open(path);
    CAppConfig::Instance().save_jpeg_quality = 70;
    struct Job {
        QString target;
        bool ok = false;
        // Starts out true, so the false expected for the copy has to come from the call.
        bool same = true;
    };
    Job copy{folder + "/small.png"}, over{path};
    std::thread worker([&] {
        copy.ok = state.SaveResized(15, 20, copy.target, &copy.same);
        over.ok = state.SaveResized(30, 40, over.target, &over.same);
    });
    // The worker writes the job fields without a lock, so they may be read only after the join.
    worker.join();
    ASSERT_TRUE(copy.ok);
    EXPECT_FALSE(copy.same);
    QImageReader small(copy.target);
    EXPECT_EQ(small.size(), QSize(15, 20));
    ASSERT_TRUE(over.ok);
    EXPECT_TRUE(over.same) << "the caller reopens the shown file";
    EXPECT_EQ(QImageReader(path).size(), QSize(30, 40)) << "turned upright and scaled";
    EXPECT_EQ(fixture::ReadOrientation(path), 0) << "no metadata copied";
    // Until the caller reopens it the shown picture still reads the file it had open.
    ASSERT_TRUE(state.GetPicture()->GetFullBitmap(false));
    // 60 is the upright width of the old file. The file now under that name would give 30.
    EXPECT_EQ(state.GetPicture()->GetFullBitmap(false)->GetSize().width, 60);
    EXPECT_EQ(FolderNames(), (QStringList{"big.jpg", "small.png"}));
    EXPECT_EQ(saveErrors, 0) << "the resize job reports through its caller";
}

TEST_F(SavingTest, TwoClockwiseTurnsOfAJpegChangeOnlyItsOrientationTag) {
    CAppConfig::Instance().rotate_auto_save = true;
    // The file already has a tag, so a turn can change its value in place. A tag that has to be
    // added would make the file longer.
    const QString path = Jpeg("turn.jpg", 48, 32, 1);
    const QByteArray before = fixture::ReadFile(path);
    state.Open(path);
    // Each turn is saved at once: the tag goes from 1 to 6 here and from 6 to 3 with the second
    // call.
    state.Rotate(true);
    EXPECT_EQ(fixture::ReadOrientation(path), 6);
    state.Rotate(true);
    const QByteArray after = fixture::ReadFile(path);
    EXPECT_EQ(fixture::ReadOrientation(path), 3);
    ASSERT_EQ(after.size(), before.size());
    int differing = 0;
    for (int i = 0; i < after.size(); ++i) differing += after[i] != before[i];
    // As 16-bit values 1 is 0x0001 and 3 is 0x0003, so the high byte stays zero and just the low
    // one differs.
    EXPECT_EQ(differing, 1) << "one byte of the 16-bit tag value; all pixels byte-identical";
    EXPECT_EQ(state.GetPicture()->metadata().orientation, 3);
    EXPECT_EQ(saveErrors, 0);
}

TEST_F(SavingTest, TurnsAreSavedAsTheFileTypeAllowsOrNotAtAll) {
    struct Case {
        const char* name;
        bool autoSave;
        bool jpeg;      // else PNG
        int tag;        // JPEG orientation tag, 0 for none
        QSize fileSize;  // of the file afterwards, as read upright
        // Expected orientation tag, checked for JPEGs; 0 means that the file has none.
        int fileTag;
    };
    const Case cases[] = {
        {"PNG, saved turned", true, false, 0, QSize(30, 40), 0},
        {"JPEG without a tag, written anew with one", true, true, 0, QSize(40, 30), 6},
        {"PNG, setting off", false, false, 0, QSize(40, 30), 0},
        {"JPEG, setting off", false, true, 1, QSize(40, 30), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAppConfig::Instance().rotate_auto_save = c.autoSave;
        const QString path = c.jpeg ? Jpeg("t.jpg", 40, 30, c.tag) : Png("t.png", 40, 30);
        const QByteArray before = fixture::ReadFile(path);
        state.Open(path);
        state.Rotate(true);
        // The picture is 40x30, so a quarter turn makes it 30 wide, whether or not the turn
        // reaches the file.
        EXPECT_EQ(state.GetPicture()->GetDisplaySize().width, 30) << "shown turned in any case";
        QImageReader reader(path);
        // The size must be the stored one; applying the tag would hide whether the pixels or the
        // tag carry the turn.
        reader.setAutoTransform(false);
        const QImage stored = reader.read();
        ASSERT_FALSE(stored.isNull());
        if (c.jpeg) {
            EXPECT_EQ(fixture::ReadOrientation(path), c.fileTag);
            EXPECT_EQ(stored.size(), QSize(40, 30)) << "the pixels stay unturned, the tag carries the turn";
        } else {
            EXPECT_EQ(stored.size(), c.fileSize);
        }
        if (!c.autoSave) EXPECT_EQ(fixture::ReadFile(path), before) << "untouched";
        if (c.autoSave && !c.jpeg) {
            // Lossless: exactly the old picture turned a quarter clockwise.
            const QImage old = fixture::Gradient(40, 30).transformed(QTransform().rotate(90));
            // Images in different formats do not compare equal even when the colours match, so
            // both sides are brought to one format first.
            EXPECT_EQ(stored.convertToFormat(QImage::Format_RGB32), old.convertToFormat(QImage::Format_RGB32));
        }
        EXPECT_EQ(FolderNames().size(), 1);
        EXPECT_EQ(saveErrors, 0);
        // Two cases share each file name, so the picture is closed and its file removed before the
        // next one. That also keeps the count of one file in the folder true.
        state.Close();
        QFile::remove(path);
    }
}

TEST_F(SavingTest, AMultiPageTiffIsNotSavedOnATurn) {
    // Saving writes the shown page only: the others would be lost.
    CAppConfig::Instance().rotate_auto_save = true;
    const QString path = folder + "/pages.tif";
    ASSERT_TRUE(WriteTestTiffPages(path, {{40, 30, 200, 0, 0}, {20, 10, 0, 200, 0}}));
    const QByteArray before = fixture::ReadFile(path);
    state.Open(path);
    // Makes sure both pages were seen. A file taken for a single page would be saved on the turn
    // and would test something else.
    ASSERT_EQ(state.GetPicture()->metadata().pages, 2);
    state.Rotate(true);
    EXPECT_EQ(state.GetPicture()->GetDisplaySize().width, 30) << "turned on screen";
    EXPECT_EQ(fixture::ReadFile(path), before);
    // Leaving the file alone is a decision, not a failed save, so no error is reported.
    EXPECT_EQ(saveErrors, 0);
}

}  // namespace
