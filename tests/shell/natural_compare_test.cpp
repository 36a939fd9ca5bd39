#include <gtest/gtest.h>

#include "platform/shell/natural_compare.h"

#include <QStringList>

#include <algorithm>
#include <random>

namespace {

using platform::LogicalSortKey;
using platform::StrCmpLogical;

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

struct Case {
    const char* a;
    const char* b;
    int expected;  // StrCmpLogical(a, b)
};

// Each row also checks the reversed pair and the precomputed keys.
const Case kCases[] = {
    // digit runs by value
    {"a1.jpg", "a2.jpg", -1},
    {"a2.jpg", "a10.jpg", -1},
    {"a9", "a10", -1},
    {"img100", "img20", 1},
    {"x1y2", "x1y10", -1},
    {"2", "10", -1},
    // runs longer than any machine integer still compare by value
    {"p99999999999999999999999999", "p100000000000000000000000000", -1},
    {"p18446744073709551616", "p18446744073709551615", 1},
    {"p000000000000000000000000000000000000000000000000000000000000000000000007", "p8", -1},
    {"n123456789012345678901234567890b", "n123456789012345678901234567890a", 1},
    // leading zeros: the value decides first, then more zeros come first
    {"a01", "a1", -1},
    {"a001", "a01", -1},
    {"a010", "a9", 1},
    {"a01b", "a1a", 1},       // the letters after the run decide before the zeros
    {"a0", "a00", 1},
    {"a0", "a", 1},
    // case-insensitive
    {"ABC.jpg", "abc.JPG", 0},
    {"Photo2", "photo10", -1},
    {"b", "A", 1},
    {"Zeta", "alpha", 1},
    // names that differ only in digits
    {"2024-05-01 12.30.00.jpg", "2024-05-01 12.30.01.jpg", -1},
    {"2024-5-1", "2024-05-01", 1},
    // empty and equal
    {"", "", 0},
    {"", "a", -1},
    {"", "0", -1},
    {"same name 7.png", "same name 7.png", 0},
    // a shorter name that is a prefix comes first
    {"photo", "photo.jpg", -1},
    {"photo.jpg", "photo 1.jpg", 1},  // '.' and ' ' are both punctuation: the blank is lower
    // punctuation before digits, digits before letters
    {"a_1", "a1", -1},
    {"a-b", "a1", -1},
    {"a1", "ab", -1},
    {"_x", "0x", -1},
    // non-ASCII letters: beside their base letter, not after 'z'; case-insensitive too
    {"\xC3\xA9t\xC3\xA9", "zoo", -1},          // été
    {"\xC3\xA9", "e", 1},                        // é after e on the tie only
    {"\xC3\xA9" "a", "eb", -1},                  // éa before eb: the base letters decide first
    {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", 0},  // ÉTÉ vs été
    {"e\xCC\x81t\xC3\xA9", "\xC3\xA9t\xC3\xA9", 0}, // decomposed é equals precomposed é
    {"\xC3\x84pfel2", "\xC3\xA4pfel10", -1},     // Äpfel2, äpfel10
    {"\xD0\x91\xD0\xB5\xD1\x80\xD0\xB3", "\xD0\xB1\xD0\xB5\xD1\x80\xD0\xB3", 0},  // Берг vs берг
    {"\xE5\x9B\xBE" "2", "\xE5\x9B\xBE" "10", -1},  // 图2, 图10
    // non-ASCII decimal digits are digits too (Arabic-Indic ٢ and ١٠)
    {"x\xD9\xA2", "x\xD9\xA1\xD9\xA0", -1},
};

TEST(StrCmpLogical, TableOfTrickyNames) {
    for (const Case& c : kCases) {
        const QString a = U(c.a), b = U(c.b);
        EXPECT_EQ(StrCmpLogical(a, b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(StrCmpLogical(b, a), -c.expected) << "reversed: " << c.b << " vs " << c.a;
        EXPECT_EQ(LogicalSortKey(a).Compare(LogicalSortKey(b)), c.expected) << "keys: " << c.a << " vs " << c.b;
        EXPECT_EQ(LogicalSortKey(a) < LogicalSortKey(b), c.expected < 0) << c.a << " vs " << c.b;
    }
}

TEST(StrCmpLogical, EveryNameEqualsItself) {
    for (const Case& c : kCases) {
        EXPECT_EQ(StrCmpLogical(U(c.a), U(c.a)), 0) << c.a;
        EXPECT_EQ(StrCmpLogical(U(c.b), U(c.b)), 0) << c.b;
    }
}

// Sorting with the comparison gives the order a user expects, whatever the start order; and the
// order is transitive (a sort with an inconsistent comparison would not settle on one answer).
TEST(StrCmpLogical, SortsAMixedFolderTheSameFromAnyStartOrder) {
    const QStringList expected = {
        QStringLiteral(" leading blank.jpg"),
        QStringLiteral("_underscore.jpg"),
        QStringLiteral("01.jpg"),
        QStringLiteral("1.jpg"),
        QStringLiteral("2.jpg"),
        QStringLiteral("10.jpg"),
        QStringLiteral("a.jpg"),
        QStringLiteral("a1.jpg"),
        U("\xC3\xA4" "1.jpg"),  // ä1: beside a1, after it only on the accent
        QStringLiteral("a2.jpg"),
        QStringLiteral("A3.jpg"),
        QStringLiteral("a10.jpg"),
        QStringLiteral("a10b.jpg"),
        QStringLiteral("a100.jpg"),
        QStringLiteral("b.jpg"),
        QStringLiteral("IMG_0009.JPG"),
        QStringLiteral("img_0010.jpg"),
        QStringLiteral("IMG_99999999999999999999.jpg"),
        QStringLiteral("IMG_100000000000000000000.jpg"),
        QStringLiteral("z.jpg"),
    };
    std::mt19937 random(12345);
    for (int round = 0; round < 20; ++round) {
        QStringList names = expected;
        std::shuffle(names.begin(), names.end(), random);
        std::sort(names.begin(), names.end(),
                  [](const QString& x, const QString& y) { return StrCmpLogical(x, y) < 0; });
        ASSERT_EQ(names, expected) << "round " << round;
    }
}

// Random names over the characters that make the rules interesting: the comparison must be a
// consistent order (antisymmetric, transitive), agree with the keys, and treat a composed and a
// decomposed accent alike.
TEST(StrCmpLogical, RandomNamesAreOrderedConsistently) {
    const QString alphabet[] = {"a", "A", "b", "\u00e9", "e\u0301", "0", "1", "9", " ", ".", "_", "-", "\u0662"};
    std::mt19937 random(777);
    std::vector<QString> names;
    for (int i = 0; i < 150; ++i) {
        QString name;
        const int length = int(random() % 7);
        for (int k = 0; k < length; ++k) name += alphabet[random() % std::size(alphabet)];
        names.push_back(name);
    }
    std::vector<LogicalSortKey> keys;
    for (const QString& n : names) keys.emplace_back(n);
    const size_t n = names.size();
    std::vector<int> cmp(n * n);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) {
            const int r = StrCmpLogical(names[i], names[j]);
            cmp[i * n + j] = r;
            ASSERT_EQ(r, keys[i].Compare(keys[j])) << names[i].toStdString() << " / " << names[j].toStdString();
            ASSERT_EQ(r, -StrCmpLogical(names[j], names[i])) << names[i].toStdString() << " / " << names[j].toStdString();
            const QString composed = names[i].normalized(QString::NormalizationForm_C);
            ASSERT_EQ(StrCmpLogical(composed, names[j]), r) << names[i].toStdString();
        }
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) {
            if (cmp[i * n + j] > 0) continue;
            for (size_t k = 0; k < n; ++k)
                if (cmp[j * n + k] <= 0)
                    ASSERT_LE(cmp[i * n + k], 0) << names[i].toStdString() << " <= " << names[j].toStdString()
                                                  << " <= " << names[k].toStdString();
        }
}

TEST(StrCmpLogical, DefaultKeyIsTheEmptyName) {
    EXPECT_EQ(LogicalSortKey().Compare(LogicalSortKey(QString())), 0);
    EXPECT_EQ(LogicalSortKey().Compare(LogicalSortKey(QStringLiteral("a"))), -1);
}

}  // namespace
