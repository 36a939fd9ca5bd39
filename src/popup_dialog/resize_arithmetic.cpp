/*
 * Keeps the new size and percent of both sides in step as presets are chosen or edits typed in.
 * Each change updates the members and returns the texts to write, so the caller only has to apply
 * them in order. Typed pixels give a rounded percent, typed percents give truncated pixels, and
 * with the lock on the other side follows. Results pass through Saturate, so extreme input ends at
 * a limit of int.
 */
#include "popup_dialog/resize_arithmetic.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// The order is shared: PresetTexts lists these values and SelectPreset indexes them, so a preset's
// position in the list is its index.
constexpr double kPresets[] = {0.1, 0.25, 0.5, 0.75};

// Sizes and percents are 32-bit; a product beyond that range is held at its end rather than
// left to wrap.
int Saturate(double v) {
    // A source side of 0 with 0 typed gives 0 / 0, which is NaN. It would pass both comparisons
    // below, and converting it to int is undefined.
    if (std::isnan(v)) return 0;
    if (v >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (v <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return int(v);
}

int Saturate(std::int64_t v) {
    if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return int(v);
}

// Truncates toward zero.
int Truncate(double v) { return Saturate(std::trunc(v)); }
// Halves away from zero.
int Round(double v) { return Saturate(std::round(v)); }
// Integer percent of a side, truncating toward zero.
int PercentOf(int side, int percent) { return Saturate(std::int64_t(side) * percent / 100); }
QString Number(int v) { return QString::number(v); }

// One side of the picture as the typing rules see it.
struct Axis {
    // References to the object's members, so writing through an Axis changes the stored size and
    // percent directly.
    int& size;
    int& percent;
    int source;
    CResizeArithmetic::Edit sizeEdit;
    CResizeArithmetic::Edit percentEdit;
};

}  // namespace

CResizeArithmetic::CResizeArithmetic(int sourceWidth, int sourceHeight)
    : m_sourceWidth(sourceWidth), m_sourceHeight(sourceHeight), m_newWidth(sourceWidth), m_newHeight(sourceHeight) {}

// Reading stops at the first character that does not fit: "  -12px" gives -12 and "abc" gives 0.
int CResizeArithmetic::LeadingInteger(const QString& text) {
    int i = 0;
    while (i < text.size() && text[i].isSpace()) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // The loop stops once the value passes 2147483648, so a long run of digits cannot overflow 64
    // bits. That value itself is let through because its negative is the smallest int.
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i].unicode() - '0');
        if (value > std::int64_t(std::numeric_limits<int>::max()) + 1) break;  // held at the end below
    }
    return Saturate(negative ? -value : value);
}

// Truncates just as SelectPreset does, so the text shown is the size that choosing it gives.
QStringList CResizeArithmetic::PresetTexts() const {
    QStringList texts;
    for (double x : kPresets)
        texts << QStringLiteral("%1X%2").arg(Truncate(m_sourceWidth * x)).arg(Truncate(m_sourceHeight * x));
    return texts;
}

CResizeArithmetic::Writes CResizeArithmetic::InitialTexts() const {
    return {{kWide, Number(m_sourceWidth)},
            {kHeight, Number(m_sourceHeight)},
            {kWidePercent, Number(100)},
            {kHeightPercent, Number(100)}};
}

CResizeArithmetic::Writes CResizeArithmetic::SelectPreset(int index) {
    if (index < 0) return {};
    const double x = index < 4 ? kPresets[index] : 0.0;
    m_widthPercent = m_heightPercent = Truncate(x * 100);
    // Both sides are taken from the source, not from the current size, so repeated choices do not
    // add up. For 1000 by 333 at 0.25 this gives 250 and 83.
    m_newWidth = Truncate(m_sourceWidth * x);
    m_newHeight = Truncate(m_sourceHeight * x);
    return {{kWidePercent, Number(m_widthPercent)},
            {kHeightPercent, Number(m_heightPercent)},
            {kHeight, Number(m_newHeight)},
            {kWide, Number(m_newWidth)}};
}

CResizeArithmetic::Writes CResizeArithmetic::TextChanged(Edit edit, const QString& typed, bool locked) {
    Writes out;
    // An emptied edit reads 0 and shows it.
    QString text = typed;
    if (text.isEmpty()) {
        text = QStringLiteral("0");
        out.append({edit, text});
    }
    const int number = LeadingInteger(text);
    Axis width{m_newWidth, m_widthPercent, m_sourceWidth, kWide, kWidePercent};
    Axis height{m_newHeight, m_heightPercent, m_sourceHeight, kHeight, kHeightPercent};
    const bool widthTyped = edit == kWide || edit == kWidePercent;
    // From here the rules are written once, for the side typed in and the side that may follow it.
    Axis& own = widthTyped ? width : height;
    Axis& other = widthTyped ? height : width;
    if (edit == kWide || edit == kHeight) {
        // pixels: the percent follows as a rounded ratio, the other side by that ratio
        own.size = number;
        // The unrounded ratio drives the other side. For 800 by 600, a typed width of 333 shows 42
        // percent, but the height is 600 * 0.41625, cut to 249, where 42 percent would give 252.
        const double r = double(own.size) / own.source;
        own.percent = Round(r * 100);
        out.append({own.percentEdit, Number(own.percent)});
        if (locked) {
            other.percent = own.percent;
            out.append({other.percentEdit, Number(other.percent)});
            other.size = Truncate(other.source * r);
            out.append({other.sizeEdit, Number(other.size)});
        }
    } else {
        // percent: integer arithmetic, and the other percent shows the text as typed
        own.percent = number;
        own.size = PercentOf(own.source, own.percent);
        out.append({own.sizeEdit, Number(own.size)});
        // Unlocked, the other side keeps both its size and its percent.
        if (locked) {
            other.percent = own.percent;
            // Typing "050" puts "050" in the other percent edit as well, while both sizes are
            // computed with 50.
            out.append({other.percentEdit, text});
            other.size = PercentOf(other.source, other.percent);
            out.append({other.sizeEdit, Number(other.size)});
        }
    }
    return out;
}
