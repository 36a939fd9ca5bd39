#include "platform/shell/natural_compare.h"

#include <algorithm>
#include <vector>

namespace platform {

namespace {

// First-level weight ranges; every first-level weight is above 0, which ends the first level.
// Every weight fits in 24 bits.
constexpr char32_t kSymbolBase = 1;         // + UTF-16 code unit
constexpr char32_t kDigitRun = 0x20000;     // then (significant digit count + 1), then digit + 1 each
constexpr char32_t kLetterBase = 0x30000;   // + folded base letter
constexpr char32_t kMaxWeight = 0xFFFFFF;

void Put(std::vector<char32_t>& out, char32_t w) { out.push_back(w > kMaxWeight ? kMaxWeight : w); }

char* Encode(char* out, char32_t w) {
    out[0] = char((w >> 16) & 0xFF);
    out[1] = char((w >> 8) & 0xFF);
    out[2] = char(w & 0xFF);
    return out + 3;
}

bool IsAscii(const QString& s) {
    for (QChar c : s)
        if (c.unicode() >= 0x80) return false;
    return true;
}

struct KeyBuilder {
    std::vector<char32_t> primary;
    std::vector<char32_t> secondary;

    void Symbol(char16_t c) {
        Put(primary, kSymbolBase + c);
        secondary.push_back(0);
    }
    void Letter(char16_t folded, char32_t marks) {
        Put(primary, kLetterBase + folded);
        Put(secondary, marks);
    }
    // digits: the run's values, most significant first.
    void DigitRun(const char16_t* values, qsizetype count) {
        qsizetype zeros = 0;
        while (zeros < count && values[zeros] == 0) ++zeros;
        Put(primary, kDigitRun);
        Put(primary, char32_t(count - zeros + 1));
        for (qsizetype i = zeros; i < count; ++i) Put(primary, char32_t(values[i]) + 1);
        // More leading zeros sort first when the values are equal.
        Put(secondary, zeros >= qsizetype(kMaxWeight) ? 0 : kMaxWeight - char32_t(zeros));
    }
    std::string Finish() const {
        std::string out(3 * (primary.size() + 1 + secondary.size()), '\0');
        char* p = out.data();
        for (char32_t w : primary) p = Encode(p, w);
        p = Encode(p, 0);
        for (char32_t w : secondary) p = Encode(p, w);
        return out;
    }
};

void BuildAscii(const QString& name, KeyBuilder& key) {
    const char16_t* p = reinterpret_cast<const char16_t*>(name.utf16());
    const qsizetype n = name.size();
    char16_t digits[64];
    thread_local std::vector<char16_t> longRun;
    for (qsizetype i = 0; i < n;) {
        const char16_t c = p[i];
        if (c >= u'0' && c <= u'9') {
            qsizetype j = i;
            while (j < n && p[j] >= u'0' && p[j] <= u'9') ++j;
            const qsizetype len = j - i;
            char16_t* values = digits;
            if (len > qsizetype(std::size(digits))) {
                longRun.resize(size_t(len));
                values = longRun.data();
            }
            for (qsizetype k = 0; k < len; ++k) values[k] = char16_t(p[i + k] - u'0');
            key.DigitRun(values, len);
            i = j;
        } else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
            key.Letter(char16_t(c | 0x20), 0);
            ++i;
        } else {
            key.Symbol(c);
            ++i;
        }
    }
}

void BuildUnicode(const QString& original, KeyBuilder& key) {
    // Decomposed, so a precomposed letter and a letter followed by its combining accent weigh
    // the same, and the accent only decides ties.
    const QString name = original.normalized(QString::NormalizationForm_D);
    const qsizetype n = name.size();
    thread_local std::vector<char16_t> values;
    for (qsizetype i = 0; i < n;) {
        const QChar c = name.at(i);
        if (c.isDigit()) {
            values.clear();
            while (i < n && name.at(i).isDigit()) {
                values.push_back(char16_t(name.at(i).digitValue()));
                ++i;
            }
            key.DigitRun(values.data(), qsizetype(values.size()));
        } else if (c.isLetter()) {
            ++i;
            char32_t marks = 0;
            int markCount = 0;
            while (i < n && name.at(i).isMark()) {
                if (markCount == 0) marks = name.at(i).unicode();
                ++markCount;
                ++i;
            }
            if (markCount > 0) marks += char32_t(std::min(markCount, 0xFF)) << 16;
            key.Letter(c.toCaseFolded().unicode(), marks);
        } else if (c.isMark()) {
            // A mark with no letter before it: weighs as the character it is.
            key.Symbol(c.unicode());
            ++i;
        } else {
            key.Symbol(c.unicode());
            ++i;
        }
    }
}

}  // namespace

LogicalSortKey::LogicalSortKey(const QString& name) {
    // Scratch space kept per thread: building many keys costs one allocation each.
    thread_local KeyBuilder key;
    key.primary.clear();
    key.secondary.clear();
    if (IsAscii(name))
        BuildAscii(name, key);
    else
        BuildUnicode(name, key);
    m_weights = key.Finish();
}

int LogicalSortKey::Compare(const LogicalSortKey& other) const {
    const int r = m_weights.compare(other.m_weights);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int StrCmpLogical(const QString& a, const QString& b) {
    return LogicalSortKey(a).Compare(LogicalSortKey(b));
}

}  // namespace platform
