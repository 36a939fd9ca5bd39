/*
 * Turns a picture's path, displayed size and EXIF values into the texts of an information window,
 * and fits such texts and the window itself to the screen. RowTexts does the gathering:
 * FileRowTexts supplies what the file system knows, and stored EXIF strings pass through
 * converters that pick names from the lists read by LanguageValueLists. Results are tied to the
 * window's controls by position only. OneLineText, RowToolTip and InfoWindowTopLeft are separate
 * steps that work on whatever the caller passes.
 */
#include "popup_dialog/imginfo_rows.h"

#include "decode/exif_info.h"
#include "lang/language.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <climits>

namespace imginfo {

// Entry i names the control for rows[i] in RowTexts, so "ISO" at 13 goes with exif->iso.
// Reordering one means reordering the other.
const std::array<const char*, kRowCount> kRowNames = {
    "name",           "type",          "capacity",         "size",          "modify_time",
    "shooting_time",  "firm",          "dev_model",        "camera_lens",   "aperture_value",
    "max_aperture_value", "time_of_exposure", "resolving_power", "ISO",     "focal_length",
    "test_model",     "flash_lamp",    "white_balance",    "program",
};

namespace {

// Item counts the lists must have to be used at all.
constexpr int kMeteringItems = 7;
constexpr int kProgramItems = 9;
constexpr int kTwoItems = 2;

// Pads with zeros but checks no ranges: 2024, 3, 7, 9, 5, 0 gives "2024-03-07 09:05:00", and a
// month of 13 would be printed as it is.
QString DateTimeText(int year, int month, int day, int hour, int minute, int second) {
    return QString::asprintf("%.4d-%.2d-%.2d %.2d:%.2d:%.2d", year, month, day, hour, minute, second);
}

// Only 'a'-'z' change: an extension is a name, not a word of a language.
QString AsciiUpper(QString text) {
    for (QChar& c : text)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 'a' + 'A');
    return text;
}

// The two separators are tested by themselves because Unicode puts them in categories of their
// own, not among the control characters.
bool IsLineBreaking(QChar c) {
    return c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

}  // namespace

ValueLists LanguageValueLists() {
    const QString section = QStringLiteral("EXIF");
    // Filled by position, so the keys must stay in the member order of ValueLists.
    return {GetLanguageText(section, QStringLiteral("80")), GetLanguageText(section, QStringLiteral("81")),
            GetLanguageText(section, QStringLiteral("82")), GetLanguageText(section, QStringLiteral("83"))};
}

// A dropped empty piece moves the later items down by one; the exact item counts demanded by the
// converters then reject such a list instead of showing a wrong name.
QStringList SplitValueList(const QString& list) { return list.split(QLatin1Char('/'), Qt::SkipEmptyParts); }

int TextToInt(const QString& text) {
    int i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) negative = text[i++] == QLatin1Char('-');
    long long value = 0;
    // Capping at INT_MAX + 1 in each round keeps long digit strings from overflowing, and the
    // extra one lets "-2147483648" still reach INT_MIN.
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i)
        value = std::min<long long>(value * 10 + (text[i].unicode() - '0'), 1LL + INT_MAX);
    if (negative) value = -value;
    return int(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

QString ShootingTimeText(const QString& stored) {
    static const QRegularExpression separators(QStringLiteral("[ :\\-]"));
    const QStringList pieces = stored.split(separators, Qt::SkipEmptyParts);
    // "2023:05:07 14:03:09" gives six pieces. With "+02:00" appended there are seven, since '+'
    // does not separate, and the text is shown as stored.
    if (pieces.size() != 6) return stored;
    return DateTimeText(TextToInt(pieces[0]), TextToInt(pieces[1]), TextToInt(pieces[2]), TextToInt(pieces[3]),
                        TextToInt(pieces[4]), TextToInt(pieces[5]));
}

QString IndexedValueText(const QString& stored, const QString& list, int count) {
    if (stored.isEmpty()) return {};
    const QStringList items = SplitValueList(list);
    const int v = TextToInt(stored);
    // Item 0 is never shown: a list of 7 names the values 1 to 6. The exact size check also keeps
    // items[v] within the list.
    if (items.size() != count || v < 1 || v >= count) return {};
    return items[v];
}

QString FlashText(const QString& stored, const QString& list) {
    if (stored.isEmpty()) return {};
    const QStringList items = SplitValueList(list);
    if (items.size() != kTwoItems) return {};
    // Only the lowest bit counts, whatever else is set: 25 gives item 0, 16 gives item 1.
    return (TextToInt(stored) & 1) ? items[0] : items[1];
}

QString WhiteBalanceText(const QString& stored, const QString& list) {
    if (stored.isEmpty()) return {};
    const QStringList items = SplitValueList(list);
    if (items.size() != kTwoItems) return {};
    return TextToInt(stored) != 0 ? items[0] : items[1];
}

QString ShortSizeText(std::int64_t bytes) {
    const QLocale locale;
    if (bytes < 1024) return locale.formattedDataSize(bytes, 0, QLocale::DataSizeTraditionalFormat);
    // three significant digits, as short sizes are usually given: 1.23 KB, 12.3 KB, 123 KB
    double scaled = double(bytes);
    while (scaled >= 1024.0) scaled /= 1024.0;
    // The loop above only finds how many digits stand before the point; formattedDataSize scales
    // the bytes itself. 1536 bytes scale to 1.5 and get two decimals, 12595 bytes scale to 12.3
    // and get one.
    const int decimals = scaled < 10.0 ? 2 : scaled < 100.0 ? 1 : 0;
    return locale.formattedDataSize(bytes, decimals, QLocale::DataSizeTraditionalFormat);
}

FileTexts FileRowTexts(const QString& path) {
    FileTexts texts;
    if (path.isEmpty()) return texts;
    const QFileInfo info(path);
    if (!info.exists()) return texts;
    const QString fileName = info.fileName();
    // The last dot decides: "a.tar.gz" gives "a.tar" and "GZ", and ".profile" gives an empty name
    // with type "PROFILE".
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    texts.name = dot < 0 ? fileName : fileName.left(dot);
    texts.type = dot < 0 ? QString() : AsciiUpper(fileName.mid(dot + 1));
    // A folder passes the exists() check too and is given a size of 0.
    texts.capacity = ShortSizeText(info.isFile() ? info.size() : 0);
    const QDateTime modified = info.lastModified().toLocalTime();
    if (modified.isValid()) {
        const QDate d = modified.date();
        const QTime t = modified.time();
        texts.modify_time = DateTimeText(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
    }
    return texts;
}

std::array<QString, kRowCount> RowTexts(const QString& path, int displayWidth, int displayHeight,
                                        const CExifInfo* exif, const ValueLists& lists) {
    std::array<QString, kRowCount> rows;
    const FileTexts file = FileRowTexts(path);
    rows[0] = file.name;
    rows[1] = file.type;
    rows[2] = file.capacity;
    if (displayWidth != 0 && displayHeight != 0) rows[3] = QString::asprintf("%d * %d", displayWidth, displayHeight);
    rows[4] = file.modify_time;
    // Rows not yet assigned are empty strings, so without EXIF data only the file and size rows
    // carry text.
    if (!exif) return rows;
    // a prefix or unit only around a value that is there
    const auto around = [](const QString& before, const QString& value, const QString& after) {
        return value.isEmpty() ? QString() : before + value + after;
    };
    rows[5] = exif->shoot_time.isEmpty() ? QString() : ShootingTimeText(exif->shoot_time);
    rows[6] = exif->make;
    rows[7] = exif->model;
    rows[8] = exif->lens;
    rows[9] = around(QStringLiteral("F"), exif->f_number, {});
    rows[10] = exif->max_aperture;
    rows[11] = around({}, exif->exposure_time, QStringLiteral(" sec"));
    if (exif->dpi_x != 0) rows[12] = QString::asprintf("%d dpi", exif->dpi_x);
    rows[13] = exif->iso;
    rows[14] = around({}, exif->focal_length, QStringLiteral(" mm"));
    rows[15] = IndexedValueText(exif->metering_mode, lists.metering, kMeteringItems);
    rows[16] = FlashText(exif->flash, lists.flash);
    rows[17] = WhiteBalanceText(exif->white_balance, lists.white_balance);
    rows[18] = IndexedValueText(exif->exposure_program, lists.program, kProgramItems);
    return rows;
}

QString OneLineText(const QString& text, int maxChars) {
    QString line = text;
    // Replaced before trimming, so that a NUL at either end becomes a blank and is trimmed as
    // well.
    for (QChar& c : line)
        if (IsLineBreaking(c)) c = QLatin1Char(' ');
    line = line.trimmed();
    if (maxChars > 0 && line.size() > maxChars) {
        // One place is kept for the ellipsis, so the result stays within maxChars: with 5,
        // "abcdefg" becomes "abcd…". A maxChars of 0 or less means no limit.
        qsizetype cut = maxChars - 1;
        if (line[cut].isLowSurrogate() && cut > 0) --cut;  // never split a character in two
        line = line.left(cut) + QChar(0x2026);
    }
    return line;
}

QString RowToolTip(const QString& text, int lineChars) {
    if (text.isEmpty()) return {};
    QStringList lines;
    for (qsizetype at = 0; at < text.size();) {
        qsizetype n = std::min<qsizetype>(lineChars, text.size() - at);
        if (at + n < text.size() && text[at + n].isLowSurrogate()) --n;
        // Escaping after the cut keeps an entity such as "&lt;" whole and out of the line length.
        // The minimum of 1 keeps the loop moving when n has dropped to 0, as for a surrogate pair
        // with lineChars 1.
        lines << text.mid(at, std::max<qsizetype>(n, 1)).toHtmlEscaped();
        at += std::max<qsizetype>(n, 1);
    }
    return QStringLiteral("<p style=\"white-space:pre\">") + lines.join(QStringLiteral("<br>")) + QStringLiteral("</p>");
}

QPoint InfoWindowTopLeft(const QRect& button, const QSize& size, bool dockBottom, const QRect& workArea) {
    QPoint at(button.left(), dockBottom ? button.top() - size.height() : button.top() + button.height());
    if (workArea.isEmpty()) return at;
    // QRect::right() is left + width - 1, hence the + 1: in a work area 1920 wide from 0, a window
    // of 300 goes no further right than 1620. The inner max keeps the upper bound from falling
    // below the lower one, which std::clamp requires; a window too wide is aligned to the left
    // edge.
    at.setX(std::clamp(at.x(), workArea.left(), std::max(workArea.left(), workArea.right() + 1 - size.width())));
    at.setY(std::clamp(at.y(), workArea.top(), std::max(workArea.top(), workArea.bottom() + 1 - size.height())));
    return at;
}

}  // namespace imginfo
