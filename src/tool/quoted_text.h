#pragma once
// Names and values glimmora-tool prints one to a line, so that a script can read each back.
// Plain text is printed as it is. Text holding a control character (a line break above all,
// also DEL, U+0080-U+009F and the Unicode line and paragraph separators), a backslash, or a
// double quote at either end is printed in double quotes with C-style escapes: \n \t \r \\ \"
// and \xHH (always exactly two hex digits) for every other byte of such a character's UTF-8
// form. A line is quoted exactly when it starts and ends with a double quote.
#include <QByteArray>
#include <QString>

namespace tool {

// The UTF-8 text to print for `text`, quoted and escaped only when it needs to be.
QByteArray QuotedForLine(const QString& text);

}  // namespace tool
