// The texts of the picture-information window's rows: file names, the value-name lists at
// their item counts, the shooting time, units, what a hostile EXIF text may do, placement.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QLocale>

#include "decode/exif_info.h"
#include "popup_dialog/imginfo_rows.h"
#include "support/qt_print.h"
#include "support/temp_root.h"

using namespace imginfo;

namespace {

// The slash-separated lists stand in for a language file's value names. An item's place is the
// stored number for metering (seven items, 0 to 6) and the exposure program (nine, 0 to 8). The
// two-item lists are not read by place: flash puts the fired text first, and white balance lists
// the text for 1 before the text for 0.
const QString kMetering = QStringLiteral("Unknown/Average/Center/Spot/Multi-spot/Pattern/Partial");
const QString kProgram = QStringLiteral("Not defined/Manual/Normal/Aperture/Shutter/Creative/Action/Portrait/Landscape");
const QString kFlash = QStringLiteral("Fired/Not fired");
const QString kWhiteBalance = QStringLiteral("Manual/Auto");

}  // namespace

// The split is at the last dot, so "a.b.png" gives "a.b" and "PNG", while a name with no dot, or
// with nothing after it, has an empty type. "jpé" becomes "JPé": the upper-casing touches ASCII
// letters only.
TEST(ImgInfoRows, FileNameGivesTitleAndUpperCaseType) {
    TempRoot root;
    const struct {
        const char* file;
        const char* name;
        const char* type;
    } cases[] = {
        {"photo.jpeg", "photo", "JPEG"}, {"noext", "noext", ""},   {"a.b.png", "a.b", "PNG"},
        {"Mixed.TiF", "Mixed", "TIF"},   {"été.jpé", "été", "JPé"}, {"trailing.", "trailing", ""},
    };
    for (const auto& c : cases) {
        const QString path = root.writeFile(QStringLiteral("files/") + QString::fromUtf8(c.file), QByteArray(3000, 'x'));
        const FileTexts t = FileRowTexts(path);
        EXPECT_EQ(t.name, QString::fromUtf8(c.name)) << c.file;
        EXPECT_EQ(t.type, QString::fromUtf8(c.type)) << c.file;
        // Comparing with ShortSizeText instead of a fixed string keeps this check independent of
        // the locale the test runs in.
        EXPECT_EQ(t.capacity, ShortSizeText(3000)) << c.file;
        EXPECT_FALSE(t.capacity.isEmpty());
    }
    // A missing file empties the four texts together. The name is not taken from the path alone,
    // so a row cannot describe a file that is gone.
    const FileTexts none = FileRowTexts(root.path() + QStringLiteral("/files/missing.jpg"));
    EXPECT_TRUE(none.name.isEmpty() && none.type.isEmpty() && none.capacity.isEmpty() && none.modify_time.isEmpty());
    EXPECT_TRUE(FileRowTexts(QString()).name.isEmpty());
}

TEST(ImgInfoRows, ModifyTimeIsTheLocalLastWriteTime) {
    TempRoot root;
    const QString path = root.writeFile(QStringLiteral("t.png"), QByteArray("x"));
    QFile f(path);
    // QFile can change a file time only while the file is open. It is closed again before
    // FileRowTexts reads the time.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QDateTime when(QDate(2021, 3, 4), QTime(5, 6, 7));  // local time
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    f.close();
    EXPECT_EQ(FileRowTexts(path).modify_time, QStringLiteral("2021-03-04 05:06:07"));
}

TEST(ImgInfoRows, ShortSizeHasThreeDigitsAndAUnitInTheUsersLocale) {
    // The default locale belongs to the whole process, so it is kept here and put back on the last
    // line. The checks in between are EXPECTs, which do not leave the function early and so cannot
    // skip the restore.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const struct {
        std::int64_t bytes;
        // Below 1024 the byte count is written whole with the locale's group separator. From there
        // on it is divided by 1024 and kept to three digits: 12700 / 1024 = 12.40 gives "12.4",
        // 130000 / 1024 = 126.95 gives "127", and 5542880 / 1048576 = 5.286 gives "5.29".
        const char* want;
    } cases[] = {{0, "0 bytes"},          {1023, "1,023 bytes"},       {1024, "1.00 kB"},
                 {12700, "12.4 kB"},      {130000, "127 kB"},         {5 * 1024 * 1024 + 300000, "5.29 MB"}};
    for (const auto& c : cases) EXPECT_EQ(ShortSizeText(c.bytes), QString::fromLatin1(c.want)) << c.bytes;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(ShortSizeText(1300), QStringLiteral("1,27 kB")) << "the decimal comma of the locale";
    QLocale::setDefault(before);
}

// Reading stops at the first character that is not a digit, so "0x19" is 0 and not 25. A leading
// blank is not skipped, and a number too large for an int is held at INT_MAX or INT_MIN instead of
// wrapping.
TEST(ImgInfoRows, TextToIntTakesSignAndLeadingDigits) {
    const struct {
        const char* text;
        int want;
    } cases[] = {{"", 0},   {"abc", 0},     {"25", 25},  {"-7", -7},           {"+3", 3}, {"12abc", 12},
                 {"0x19", 0}, {" 5", 0},    {"-", 0},    {"99999999999", INT_MAX}, {"-99999999999", INT_MIN}};
    for (const auto& c : cases) EXPECT_EQ(TextToInt(QString::fromLatin1(c.text)), c.want) << c.text;
}

// Colons, dashes and blanks all separate the pieces. Six pieces are rewritten as padded numbers,
// so "2019-5-6" becomes "2019-05-06" and a piece without digits becomes zeros. With another count
// the stored text comes back unchanged.
TEST(ImgInfoRows, ShootingTimeNeedsExactlySixPieces) {
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"2021:01:02 03:04:05", "2021-01-02 03:04:05"},
        {"2019:05:06 12:34:56", "2019-05-06 12:34:56"},
        {"2019-5-6  1:2:3", "2019-05-06 01:02:03"},      // empty pieces dropped
        {"2021:01:02 03:04", "2021:01:02 03:04"},        // five pieces: as stored
        {"2021:01:02 03:04:05:06", "2021:01:02 03:04:05:06"},
        {"yyyy:mm:dd hh:mm:ss", "0000-00-00 00:00:00"},  // six pieces, no digits
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ShootingTimeText(QString::fromLatin1(c.stored)), QString::fromLatin1(c.shown)) << c.stored;
}

// A list whose item count differs from the expected one yields an empty text even for an index it
// does contain, because a shifted list would show a wrong name. Index 0 and indexes past the end
// are empty too. Flash looks at the lowest bit only: 25 is odd and gives "Fired", while 16 and 24
// are even and give "Not fired".
TEST(ImgInfoRows, ValueListsAreUsedOnlyAtTheirExactItemCounts) {
    const QString meteringShort = QStringLiteral("Unknown/Average/Center/Spot/Multi-spot/Pattern");
    const QString programShort = QStringLiteral("Not defined/Manual/Normal/Aperture/Shutter/Creative/Action/Portrait");
    const struct {
        const char* what;
        QString shown;
        const char* want;
    } cases[] = {
        {"metering 1", IndexedValueText("1", kMetering, 7), "Average"},
        {"metering 6", IndexedValueText("6", kMetering, 7), "Partial"},
        {"metering 0 (unknown) is never shown", IndexedValueText("0", kMetering, 7), ""},
        {"metering 255 (other)", IndexedValueText("255", kMetering, 7), ""},
        {"metering with a list one short", IndexedValueText("1", meteringShort, 7), ""},
        {"metering with a list one long", IndexedValueText("1", kMetering + "/Extra", 7), ""},
        {"metering with empty pieces dropped", IndexedValueText("2", "/Unknown//Average/Center/Spot/Multi-spot/Pattern/Partial/", 7), "Center"},
        {"program 8", IndexedValueText("8", kProgram, 9), "Landscape"},
        {"program 0", IndexedValueText("0", kProgram, 9), ""},
        {"program 9", IndexedValueText("9", kProgram, 9), ""},
        {"program -1", IndexedValueText("-1", kProgram, 9), ""},
        {"program with a list one short", IndexedValueText("8", programShort, 9), ""},
        {"program without a list", IndexedValueText("1", QString(), 9), ""},
        {"flash 0x10", FlashText("16", kFlash), "Not fired"},
        {"flash 0x18", FlashText("24", kFlash), "Not fired"},
        {"flash 0x19", FlashText("25", kFlash), "Fired"},
        {"flash 0", FlashText("0", kFlash), "Not fired"},
        {"flash with one item", FlashText("25", "Fired"), ""},
        {"flash with three items", FlashText("25", "Fired/Not fired/Other"), ""},
        {"white balance 0", WhiteBalanceText("0", kWhiteBalance), "Auto"},
        {"white balance 1", WhiteBalanceText("1", kWhiteBalance), "Manual"},
        {"white balance with one item", WhiteBalanceText("1", "Manual"), ""},
        {"absent tag", FlashText("", kFlash), ""},
        {"absent white balance", WhiteBalanceText("", kWhiteBalance), ""},
        {"absent metering", IndexedValueText("", kMetering, 7), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.shown, QString::fromLatin1(c.want)) << c.what;
}

TEST(ImgInfoRows, CameraRowsCarryTheirPrefixesAndUnitsOnlyAroundValues) {
    // Only dpi_x is a number here. The other tags are texts, as the row functions take them.
    CExifInfo exif;
    exif.shoot_time = "2021:01:02 03:04:05";
    exif.make = "Maker";
    exif.model = "Model X";
    exif.lens = "50mm f/1.8";
    exif.f_number = "2.8";
    exif.max_aperture = "1.7";
    exif.exposure_time = "1/125";
    exif.dpi_x = 72;
    exif.iso = "400";
    exif.focal_length = "50.0";
    exif.metering_mode = "5";
    exif.flash = "25";
    exif.white_balance = "0";
    exif.exposure_program = "3";
    // The order is metering, flash, white balance, program, which is not the order the constants
    // are declared in. Flash and white balance both have two items, so swapping them would pass
    // the item count check and show wrong names.
    const ValueLists lists{kMetering, kFlash, kWhiteBalance, kProgram};
    const auto rows = RowTexts(QString(), 640, 480, &exif, lists);
    // One entry for each row, in the order of kRowNames. The loop below reads up to kRowCount, so
    // a new row needs an entry here as well. The empty path leaves the four file rows blank, but
    // the size row is filled because it comes from the width and height passed in.
    const QStringList want = {"", "", "", "640 * 480", "", "2021-01-02 03:04:05", "Maker", "Model X", "50mm f/1.8",
                              "F2.8", "1.7", "1/125 sec", "72 dpi", "400", "50.0 mm", "Pattern", "Fired", "Auto",
                              "Aperture"};
    for (int i = 0; i < kRowCount; ++i) EXPECT_EQ(rows[std::size_t(i)], want[i]) << kRowNames[std::size_t(i)];

    // Tags without a value must not leave a lone "F", "sec", "dpi" or "mm" behind. A zero width
    // also blanks the size row although the height is 480.
    const CExifInfo empty;
    const auto bare = RowTexts(QString(), 0, 480, &empty, lists);
    for (int i = 0; i < kRowCount; ++i) EXPECT_TRUE(bare[std::size_t(i)].isEmpty()) << kRowNames[std::size_t(i)];
    // A null EXIF pointer is accepted and means no metadata. This time the height is the zero
    // side.
    const auto none = RowTexts(QString(), 10, 0, nullptr, lists);
    for (int i = 0; i < kRowCount; ++i) EXPECT_TRUE(none[std::size_t(i)].isEmpty()) << kRowNames[std::size_t(i)];
}

TEST(ImgInfoRows, HostileTextsStayOneLineAndToolTipsShowNoMarkup) {
    // Each control character or line separator becomes one blank and runs are not merged, so
    // "\r\n\t" leaves three. The blank made from the final \x01 is trimmed off.
    EXPECT_EQ(OneLineText(QStringLiteral("Canon\nEOS\r\n\t5D\u2028x\x01")), QStringLiteral("Canon EOS   5D x"));
    const QString longText(5000, QLatin1Char('W'));
    // The limit includes the ellipsis: 99 letters and U+2026 make 100.
    const QString cut = OneLineText(longText, 100);
    EXPECT_EQ(cut.size(), 100);
    EXPECT_EQ(cut.back(), QChar(0x2026));
    // a surrogate pair across the cut is not split
    const QString emoji = QString(98, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x98\x80") + "tail";
    // The emoji takes positions 98 and 99. Keeping 99 units before the ellipsis would end on its
    // first half, so the unit before the last one must not be a high surrogate.
    const QString emojiCut = OneLineText(emoji, 100);
    EXPECT_FALSE(emojiCut[emojiCut.size() - 2].isHighSurrogate());

    const QString tip = RowToolTip(QStringLiteral("<img src=\"x\"><b>bold</b>") + QString(200, QLatin1Char('Z')), 64);
    EXPECT_FALSE(tip.contains(QStringLiteral("<img"))) << tip.toStdString();
    EXPECT_FALSE(tip.contains(QStringLiteral("<b>"))) << tip.toStdString();
    EXPECT_TRUE(tip.contains(QStringLiteral("&lt;img")));
    // The markup has 24 characters and the letters 200. That makes lines of 64, 64, 64 and 32,
    // with three breaks between them.
    EXPECT_EQ(tip.count(QStringLiteral("<br>")), 3) << "224 characters in lines of 64";
    EXPECT_TRUE(RowToolTip(QString()).isEmpty());
}

// The top is the button's top minus the window height (900 - 479 = 421), or the button's top plus
// its height (40 + 34 = 74). An empty work area means no clamping. Otherwise the window is pushed
// back inside: x is at most 1600 - 340 = 1260 and y lies between 0 and 1000 - 479 = 521. Staying
// on the screen wins over staying clear of the button.
TEST(ImgInfoRows, OpensAboveOrBelowTheButtonWithTheLeftEdgesTogether) {
    const QSize size(340, 479);
    const QRect button(1000, 900, 34, 34);
    const QRect work(0, 0, 1600, 1000);
    const struct {
        QRect button;
        bool dockBottom;
        QRect work;
        QPoint want;
        const char* where;
    } cases[] = {
        {button, true, QRect(), QPoint(1000, 900 - 479), "docked at the bottom: bottom edge on the button's top"},
        {QRect(1000, 40, 34, 34), false, QRect(), QPoint(1000, 74), "docked at the top: top edge on the button's bottom"},
        {button, true, work, QPoint(1000, 421), "inside the screen: as it is"},
        {QRect(1500, 900, 34, 34), true, work, QPoint(1260, 421), "past the right edge of the screen: pulled in"},
        {QRect(1000, 300, 34, 34), true, work, QPoint(1000, 0), "above the screen: pulled down"},
        {QRect(1000, 700, 34, 34), false, work, QPoint(1000, 521), "below the screen: pulled up"},
    };
    for (const auto& c : cases) EXPECT_EQ(InfoWindowTopLeft(c.button, size, c.dockBottom, c.work), c.want) << c.where;
}
