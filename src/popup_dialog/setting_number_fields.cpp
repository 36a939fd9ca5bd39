/*
 * Reads a typed text as a bounded setting value: a pattern first decides whether a number is there
 * at all, and the result is clamped before it is narrowed to int.
 */
#include "popup_dialog/setting_number_fields.h"

#include <QRegularExpression>

#include "app_config.h"

namespace {

// The number a text starts with, saturated to the 32-bit range; nullopt when it has none.
std::optional<qint64> LeadingNumber(const QString& text) {
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?\\d"));
    if (!number.match(text).hasMatch()) return std::nullopt;
    return std::clamp<qint64>(ParseInt64Prefix(text), INT32_MIN, INT32_MAX);
}

// Values from `below` to `above` pass unchanged: with MaxZoomFromText's limits "40" gives 32, "31"
// stays 31 and "3" gives 4.
std::optional<int> Clamped(const QString& text, int empty, int above, int high, int below, int low) {
    if (text.isEmpty()) return empty;
    const std::optional<qint64> n = LeadingNumber(text);
    if (!n) return std::nullopt;
    if (*n > above) return high;
    if (*n < below) return low;
    return int(*n);
}

}  // namespace

std::optional<int> MaxZoomFromText(const QString& text) { return Clamped(text, 8, 31, 32, 5, 4); }

std::optional<int> JpegQualityFromText(const QString& text) { return Clamped(text, 80, 99, 100, 1, 0); }
