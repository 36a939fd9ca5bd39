/*
 * Scans the text once to see whether it can go out unchanged; if not, a second pass gathers plain
 * characters into runs and writes escapes between them.
 */
#include "tool/quoted_text.h"

namespace tool {
namespace {

bool IsControl(char32_t c) {
    // Surrogate halves (U+D800-U+DFFF) lie outside these ranges, so testing single UTF-16 units
    // never splits a pair.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

bool NeedsQuotes(const QString& text) {
    // A quote only in the middle, as in a"b, does not force quoting by itself.
    if (text.startsWith('"') || text.endsWith('"')) return true;
    for (const QChar c : text)
        if (c == '\\' || IsControl(c.unicode())) return true;
    return false;
}

void AppendHex(QByteArray& out, quint8 byte) {
    static const char kDigits[] = "0123456789ABCDEF";
    out += "\\x";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
}

}  // namespace

QByteArray QuotedForLine(const QString& text) {
    if (!NeedsQuotes(text)) return text.toUtf8();
    QByteArray out = "\"";
    // Plain runs are converted whole, so that a character outside the BMP keeps both halves.
    QString run;
    const auto flush = [&] {
        out += run.toUtf8();
        run.clear();
    };
    for (const QChar c : text) {
        const char* escape = nullptr;
        switch (c.unicode()) {
        case '\n': escape = "\\n"; break;
        case '\t': escape = "\\t"; break;
        case '\r': escape = "\\r"; break;
        case '\\': escape = "\\\\"; break;
        case '"': escape = "\\\""; break;
        default: break;
        }
        if (escape) {
            // The pending run goes out first, so the escape lands after the characters before it.
            flush();
            out += escape;
        } else if (IsControl(c.unicode())) {
            flush();
            // U+0085 is C2 85 in UTF-8, so it becomes \xC2\x85.
            for (const char b : QString(c).toUtf8()) AppendHex(out, quint8(b));
        } else {
            run += c;
        }
    }
    flush();
    out += '"';
    return out;
}

}  // namespace tool
