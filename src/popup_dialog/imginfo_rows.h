#pragma once
// The texts of the picture-information window's nineteen rows, computed from the current
// picture, its file and the value-name lists of the language file. Pure functions of their
// arguments (the file is only looked at), callable on any thread; nothing here fails: what
// cannot be known gives an empty text.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

class CExifInfo;

namespace imginfo {

// The row controls of "imginfo.xml", in the order of the rows.
inline constexpr int kRowCount = 19;
extern const std::array<const char*, kRowCount> kRowNames;

// The four value-name lists of section "EXIF": keys "80" (metering modes), "81" (flash),
// "82" (white balance) and "83" (exposure programs), each one text of "/"-separated items.
struct ValueLists {
    QString metering;
    QString flash;
    QString white_balance;
    QString program;
};
// Those lists from the run's language file (empty texts where a key is missing).
ValueLists LanguageValueLists();

// Items of a value-name list: split at every "/", empty pieces dropped.
QStringList SplitValueList(const QString& list);
// An optional sign and the leading decimal digits as a number; 0 when there are none
// (saturated at the limits of int).
int TextToInt(const QString& text);

// DateTimeOriginal as shown: six pieces (split at blanks, ':' and '-') give
// "yyyy-mm-dd hh:mm:ss"; any other count gives the stored text unchanged.
QString ShootingTimeText(const QString& stored);
// item[v] of a list of exactly `count` items for v = 1..count-1 (metering, program); else empty.
QString IndexedValueText(const QString& stored, const QString& list, int count);
// Flash: item 0 when bit 0 of v is set (fired), item 1 otherwise; list of exactly 2 items.
QString FlashText(const QString& stored, const QString& list);
// White balance: item 0 when v is non-zero (manual), item 1 when 0 (auto); exactly 2 items.
QString WhiteBalanceText(const QString& stored, const QString& list);

// File rows of `path`: the name without its extension, the extension in upper case, the
// short size in the user's locale and the local modification time. All empty when `path`
// names no file.
struct FileTexts {
    QString name;
    QString type;
    QString capacity;
    QString modify_time;
};
FileTexts FileRowTexts(const QString& path);
// A file length as a short size with a unit, three significant digits, in the user's locale.
QString ShortSizeText(std::int64_t bytes);

// Every row: file rows from `path`, "w * h" from the displayed size (empty unless both are
// non-zero), the camera rows from `exif` (all empty for null).
std::array<QString, kRowCount> RowTexts(const QString& path, int displayWidth, int displayHeight,
                                        const CExifInfo* exif, const ValueLists& lists);

// A row's text made safe for a one-line label: control characters (line breaks, tabs, NULs)
// become blanks, blanks at the ends go, and a text longer than `maxChars` is cut with "…".
QString OneLineText(const QString& text, int maxChars = 512);
// The tool tip of a row: the text as escaped rich text broken into lines of at most
// `lineChars` characters (empty for an empty text), so that no text of a file can draw
// markup or run off the screen.
QString RowToolTip(const QString& text, int lineChars = 64);

// Top-left corner of a window of `size` at the information button `button` (screen
// coordinates): the left edges agree; above the button (bottom edge on the button's top) for
// a toolbar docked at the bottom, else below it. Kept inside `workArea` when that is not empty.
QPoint InfoWindowTopLeft(const QRect& button, const QSize& size, bool dockBottom, const QRect& workArea);

}  // namespace imginfo
