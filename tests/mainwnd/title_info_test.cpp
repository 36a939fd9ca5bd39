/*
 * Checks the title line built for the shown picture, part by part and then as it reaches the
 * window. The fixture writes a language file with known words and selects it, so the expected
 * texts depend on no other translation, while the language id in the settings is set separately
 * and decides which format applies. Tests give a CTitleInfo a file, position and zoom, then read
 * the text from it directly or through a RecordingSink. Settings and chosen language file are
 * shared by the whole process, so the selection is put back after each test.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "app_config.h"
#include "decode/exif_info.h"
#include "decode/image_loader.h"
#include "decode/tiff_pages_writer.h"
#include "lang/language.h"
#include "mainwnd/title_info.h"
#include "support/qt_print.h"
#include "support/temp_root.h"

namespace {

// Title words from a language file of the test's own, beside the test program.
class TitleInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        CAppConfig::Instance();  // made first: making it chooses the language file of the settings
        QDir().mkpath(LocalesFolder());
        // The process id in the name keeps test programs running at the same time from overwriting
        // each other's file.
        m_name = QStringLiteral("title_%1.ini").arg(QCoreApplication::applicationPid());
        QFile f(GetLocalePath(m_name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QString::fromUtf8("[app]\nNAME=Glimmora\n[TITLE]\n10=千万像素\n11=千\n12=百万像素\n13=约\n"
                                  "30=年\n31=月\n32=日\n40=第\n41=张\n42=[第%d页，共%d页]\n").toUtf8());
        f.close();
        // The returned name is the file really chosen, so a fall-back to another one stops the
        // test here.
        ASSERT_EQ(ChooseLanguageFile(m_name), m_name);
    }
    void TearDown() override {
        QFile::remove(GetLocalePath(m_name));
        // Otherwise the next user of the language texts would find a file selected that has just
        // been deleted.
        ChooseLanguageFile("en.ini");
    }
    // Changes the id in the settings but not the loaded words. That is why titles under "en.ini"
    // still contain Chinese text in the expectations below.
    static void UseLanguage(const char* id) { CAppConfig::Instance().language_id = id; }

    TempRoot m_root;
    QString m_name;
};

// Takes the place of the window's label and caption. It remembers the last texts and the sequence
// of resizes, and reports the last width back, which lets CTitleInfo notice that a resize is not
// needed.
struct RecordingSink : ITitleSink {
    // Seven units per UTF-16 code unit make the expected width simple arithmetic, with no
    // dependence on fonts.
    int MeasureTitle(const QString& text) override { return text.size() * 7; }
    int TitleLabelWidth() const override { return labelWidth; }
    void ResizeTitleLabel(int width, int height) override {
        labelWidth = width;
        resized.push_back({width, height});
    }
    void SetTitleLabelText(const QString& text) override { label = text; }
    void SetCaption(const QString& text) override { caption = text; }
    int labelWidth = 0;
    std::vector<std::pair<int, int>> resized;
    QString label, caption;
};

}  // namespace

TEST_F(TitleInfoTest, LongNamesAreShortenedToTenCharactersAndTheExtension) {
    UseLanguage("en.ini");
    struct Case { const char* name; const char* shown; };
    // "abcdefghij.png" has 14 characters, so its first ten are kept, followed by three dots and
    // "png"; the extension's own dot is not added as a fourth. "abcdef.png" is exactly ten
    // characters long and stays whole.
    const Case cases[] = {
        {"abcdefghij.png", "abcdefghij...png"},
        {"abcdefghij", "abcdefghij"},
        {"abcdef.png", "abcdef.png"},
        {"abcdefghijklmnop", "abcdefghij..."},  // no dot: nothing after the dots
    };
    for (const Case& c : cases) {
        CTitleInfo t;
        t.SetFile(QString("/pics/") + c.name, nullptr, 40, 30);
        // Positions count from 0 and the title from 1, so (2, 9) is shown as 3/9.
        t.SetPosition(2, 9);
        t.SetZoom(0.5f);
        EXPECT_EQ(t.BuildTitleText(), QString::fromUtf8(c.shown) + QString::fromUtf8(" ( 40x30 ) - 第3/9张 50%"));
    }
}

TEST_F(TitleInfoTest, UndecodedPictureShowsNameAndPositionOnly) {
    CTitleInfo t;
    EXPECT_EQ(t.BuildTitleText(), "");
    // A size of 0 x 0 leaves out both the size and the zoom percentage.
    t.SetFile("/pics/broken.jpg", nullptr, 0, 0);
    t.SetPosition(0, 1);
    EXPECT_EQ(t.BuildTitleText(), QString::fromUtf8("broken.jpg - 第1/1张"));
}

TEST_F(TitleInfoTest, PixelCountsInChineseAndOtherLanguages) {
    struct Case { const char* language; int w, h; const char* expected; };
    // In Chinese, 12,000,000 pixels split into 1 ten-million and 2 millions, giving 1千2百万, and
    // exactly 20,000,000 have no rest and use the single word of key 10. Below ten million the
    // count is rounded down: 9,999,000 gives 9. Exactly one million is shown in Chinese but not in
    // the "en.ini" row, while 1,001,000 gives 1M. 46341 squared is 2,147,488,281, just past the
    // largest signed 32-bit value.
    const Case cases[] = {
        {"cn_simp.ini", 999, 1000, ""},
        {"cn_simp.ini", 1000, 1000, "约1百万像素"},
        {"cn_trad.ini", 3000, 3333, "约9百万像素"},
        {"cn_simp.ini", 4000, 3000, "1千2百万像素"},
        {"cn_simp.ini", 5000, 4000, "2千万像素"},
        {"cn_simp.ini", 46341, 46341, "214千7百万像素"},  // beyond 32 bits: no overflow
        {"en.ini", 1000, 1000, ""},
        {"de.ini", 1000, 1001, "1M 千万像素"},
        {"ja.ini", 6000, 4000, "24M 千万像素"},
    };
    for (const Case& c : cases) {
        UseLanguage(c.language);
        CTitleInfo t;
        t.SetFile("/p/x.jpg", nullptr, c.w, c.h);
        EXPECT_EQ(t.FormatPixelCount(), QString::fromUtf8(c.expected)) << c.language << " " << c.w << "x" << c.h;
    }
}

TEST_F(TitleInfoTest, ShootingDateGetsUnitWordsOnlyInCjkLanguages) {
    struct Case { const char* language; const char* text; const char* expected; };
    // The unit words replace the colons of the date and the time of day is dropped. The "ja.ini"
    // row with a bare date has no time part and comes back unchanged, as does an empty text.
    const Case cases[] = {
        {"cn_simp.ini", "2021:01:02 10:20:30", "2021年01月02日"},
        {"ko.ini", "2021:01:02 10:20:30", "2021年01月02日"},
        {"en.ini", "2021:01:02 10:20:30", "2021:01:02 10:20:30"},
        {"ja.ini", "2021:01:02", "2021:01:02"},
        {"ja.ini", "", ""},
    };
    for (const Case& c : cases) {
        UseLanguage(c.language);
        EXPECT_EQ(CTitleInfo::FormatDateText(c.text), QString::fromUtf8(c.expected)) << c.language << " " << c.text;
    }
}

TEST_F(TitleInfoTest, TitleCarriesPixelsAndDateAndReachesLabelAndCaption) {
    UseLanguage("cn_simp.ini");
    CExifInfo exif;
    exif.shoot_time = "2020:05:06 07:08:09";
    CTitleInfo t;
    RecordingSink sink;
    t.SetSink(&sink);
    t.SetFile("/p/photo.jpg", &exif, 4000, 3000);
    t.SetPosition(0, 2);
    // 25.6 percent is cut to 25, not rounded to 26.
    t.SetZoom(0.256f);
    const QString expected = QString::fromUtf8("photo.jpg ( 4000x3000 , 1千2百万像素 , 2020年05月06日 ) - 第1/2张 25%");
    EXPECT_EQ(sink.caption, expected);
    EXPECT_EQ(sink.label, expected);
    // UpdateTitle was not called, so SetZoom itself sent the title on. A single resize shows that
    // the shorter texts after SetFile and SetPosition did not reach the label.
    ASSERT_EQ(sink.resized.size(), 1u);
    EXPECT_EQ(sink.resized[0], std::make_pair(int(expected.size()) * 7, 29));
    t.SetZoom(0.256f);
    EXPECT_EQ(sink.resized.size(), 1u) << "same width: the label is not resized again";

    CTitleInfo empty;
    // The sink still holds the photo's texts, so both must be actively replaced: the caption by
    // the program name, the label by nothing.
    empty.SetSink(&sink);
    empty.UpdateTitle();
    EXPECT_EQ(sink.caption, "Glimmora");
    EXPECT_EQ(sink.label, "");
}

TEST_F(TitleInfoTest, MultiPageTiffSaysWhichPageIsShown) {
    UseLanguage("cn_simp.ini");
    const QString three = m_root.path() + "/scan.tif", one = m_root.path() + "/one.tif";
    // The pages differ in size, so 40x30 in the title can only come from the first one.
    ASSERT_TRUE(WriteTestTiffPages(three, {{40, 30, 200, 0, 0}, {80, 60, 0, 200, 0}, {10, 10, 0, 0, 200}}));
    ASSERT_TRUE(WriteTestTiffPages(one, {{40, 30, 200, 0, 0}}));
    struct Case {
        QString path;
        const char* expected;
    };
    const Case cases[] = {
        {three, "scan.tif ( 40x30 ) - 第1/2张 100% [第1页，共3页]"},
        {one, "one.tif ( 40x30 ) - 第1/2张 100%"},
    };
    for (const Case& c : cases) {
        CWICImageLoader picture(c.path);
        const imaging::Size size = picture.GetDisplaySize();
        CTitleInfo t;
        RecordingSink sink;
        t.SetSink(&sink);
        t.SetFile(c.path, &picture.metadata(), size.width, size.height);
        t.SetPosition(0, 2);
        // SetZoom is not called here, so the title has to be sent explicitly, and 100% is the zoom
        // a CTitleInfo starts with.
        t.UpdateTitle();
        EXPECT_EQ(sink.caption, QString::fromUtf8(c.expected));
        // The next picture starts without the note.
        t.SetFile("/p/x.jpg", nullptr, 40, 30);
        // The square bracket occurs in no other word of the test's language file, so its absence
        // means the page note is gone.
        EXPECT_FALSE(t.BuildTitleText().contains("[")) << t.BuildTitleText().toStdString();
    }
}

TEST_F(TitleInfoTest, PageNoteTakesItsNumbersInOrderFromAnyTranslation) {
    struct Case {
        const char* words;
        int pages;
        const char* expected;
    };
    // The first %d becomes the page shown, the second the page count, and a space is put in front.
    // Words without a placeholder are used as they stand.
    const Case cases[] = {
        {"[page %d of %d]", 12, " [page 1 of 12]"},
        {"[%d/%dページ]", 3, " [1/3ページ]"},
        {"(%d von %d) %d", 4, " (1 von 4) %d"},  // a third %d is left as it is
        {"[pages]", 4, " [pages]"},
        {"[page %d of %d]", 1, ""},  // one page: no note
        {"[page %d of %d]", 0, ""},
    };
    for (const Case& c : cases) {
        QFile f(GetLocalePath(m_name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((QString::fromUtf8("[app]\nNAME=Glimmora\n[TITLE]\n42=") + QString::fromUtf8(c.words) + "\n").toUtf8());
        f.close();
        // Choosing the file again makes the new words take effect; the name has not changed, so a
        // choice that skipped a known name would keep the old ones.
        ASSERT_EQ(ChooseLanguageFile(m_name), m_name);
        CExifInfo exif;
        exif.pages = c.pages;
        CTitleInfo t;
        t.SetFile("/p/scan.tif", &exif, 40, 30);
        EXPECT_EQ(t.FormatPageNote(), QString::fromUtf8(c.expected)) << c.words;
    }
}
