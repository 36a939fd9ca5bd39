#pragma once
// The logical order of names, as a file browser sorts them: runs of decimal digits compare by
// their value ("a2" before "a10"), letters compare without regard to case and with accented
// letters beside their base letter, and other characters (punctuation, blanks) come before
// digits, which come before letters.
//
// Ties of that first comparison are decided by details that do not change the value: a digit
// run with more leading zeros comes first ("a01" before "a1"), and an unaccented letter before
// its accented forms. Names that differ only in letter case compare equal.
#include <QString>

#include <string>

namespace platform {

// -1 when a sorts before b, 0 when they are equal in the logical order, 1 otherwise.
int StrCmpLogical(const QString& a, const QString& b);

// A precomputed form of a name for sorting many names: comparing two keys gives the same
// answer as StrCmpLogical on the names, at the cost of a plain element-wise comparison.
class LogicalSortKey {
public:
    LogicalSortKey() = default;
    explicit LogicalSortKey(const QString& name);

    // Same meaning as StrCmpLogical.
    int Compare(const LogicalSortKey& other) const;
    bool operator<(const LogicalSortKey& other) const { return m_weights < other.m_weights; }

private:
    // The first-level weights (every one non-zero), a zero, then one second-level weight per
    // first-level token, each as three bytes, most significant first: the byte order of this
    // string (a plain memcmp) is the logical order.
    std::string m_weights = std::string(3, '\0');
};

}  // namespace platform
