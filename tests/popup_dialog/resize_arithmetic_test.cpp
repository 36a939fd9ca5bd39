// The resize dialog's numbers: presets, and what typing in each edit does to the others.
#include <gtest/gtest.h>

#include <QMap>

#include "popup_dialog/resize_arithmetic.h"
#include "support/qt_print.h"

namespace {

using Edit = CResizeArithmetic::Edit;

// The texts the four edits show after a run of writes, starting from the initial texts.
struct Shown {
    // Keyed by edit, so a later write replaces an earlier one. Reading an edit that was never
    // written gives an empty text, which fails against a non-empty expectation.
    QMap<Edit, QString> text;
    // Writes are applied in list order, so if one batch names an edit twice, the last text counts,
    // as it would on real edits.
    void Apply(const CResizeArithmetic::Writes& writes) {
        for (const auto& [edit, t] : writes) text[edit] = t;
    }
};

// One row: the source size, the edit typed in, its text and the lock, then the four numbers the
// object must hold and the four texts the edits must show. Numbers and texts are separate because
// they can differ: "050" gives 50 percent but stays "050" on screen, and "2000px" counts as 2000.
struct TypingCase {
    const char* name;
    int sourceWidth, sourceHeight;
    Edit edit;
    const char* typed;
    bool locked;
    int newWidth, newHeight, widthPercent, heightPercent;
    const char* shownWide;
    const char* shownHeight;
    const char* shownWidePercent;
    const char* shownHeightPercent;
};

TEST(ResizeArithmetic, TypingRecomputesTheOtherEditsAsTheLockSays) {
    // With the lock on, the other side follows the source's proportion, not the rounded percent:
    // width 1 of 3 x 3 is 33 percent, and 33 percent of 3 would truncate to 0, but the expected
    // height is 1. Sizes derived from a typed percent are truncated: 7 percent of 333 is 23.31, so
    // 23. With the lock off, the other side keeps its size and its 100 percent.
    const TypingCase cases[] = {
        {"lock, width 1000 of 4000 x 3000", 4000, 3000, Edit::kWide, "1000", true, 1000, 750, 25, 25, "1000", "750", "25", "25"},
        {"lock, width 1 of 3 x 3", 3, 3, Edit::kWide, "1", true, 1, 1, 33, 33, "1", "1", "33", "33"},
        {"no lock, width 1000", 4000, 3000, Edit::kWide, "1000", false, 1000, 3000, 25, 100, "1000", "3000", "25", "100"},
        {"lock, width percent 050 shown as typed", 4000, 3000, Edit::kWidePercent, "050", true, 2000, 1500, 50, 50, "2000", "1500", "050", "050"},
        {"lock, wide cleared", 4000, 3000, Edit::kWide, "", true, 0, 0, 0, 0, "0", "0", "0", "0"},
        {"no lock, wide cleared", 4000, 3000, Edit::kWide, "", false, 0, 3000, 0, 100, "0", "3000", "0", "100"},
        {"lock, height 1500", 4000, 3000, Edit::kHeight, "1500", true, 2000, 1500, 50, 50, "2000", "1500", "50", "50"},
        {"no lock, height percent 33", 4000, 3000, Edit::kHeightPercent, "33", false, 4000, 990, 100, 33, "4000", "990", "100", "33"},
        {"lock, height percent 7 truncates", 333, 333, Edit::kHeightPercent, "7", true, 23, 23, 7, 7, "23", "23", "7", "7"},
        // a half rounds away from zero: 1 of 200 is 0.5 percent
        {"half a percent rounds up", 200, 200, Edit::kWide, "1", false, 1, 200, 1, 100, "1", "200", "1", "100"},
        {"leading digits count, the rest not", 4000, 3000, Edit::kWide, "2000px", true, 2000, 1500, 50, 50, "2000px", "1500", "50", "50"},
        {"no digits read 0", 4000, 3000, Edit::kWide, "abc", false, 0, 3000, 0, 100, "abc", "3000", "0", "100"},
        {"a sign is accepted", 4000, 3000, Edit::kWidePercent, "-10", true, -400, -300, -10, -10, "-400", "-300", "-10", "-10"},
        {"a huge width saturates instead of wrapping", 1, 1, Edit::kWide, "99999999999", true, 2147483647, 2147483647,
         2147483647, 2147483647, "99999999999", "2147483647", "2147483647", "2147483647"},
    };
    for (const TypingCase& c : cases) {
        SCOPED_TRACE(c.name);
        CResizeArithmetic sizes(c.sourceWidth, c.sourceHeight);
        Shown shown;
        // The map is filled with the initial texts first because a change does not return the edit
        // typed in, nor need it return one that kept its value. Width 1000 without the lock must
        // still show height 3000.
        shown.Apply(sizes.InitialTexts());
        shown.text[c.edit] = QString::fromUtf8(c.typed);  // what the user typed is in the edit already
        // Applied after the typed text, so a write aimed at the typed edit would show up here:
        // "050" has to survive, while an emptied width has to turn into "0".
        shown.Apply(sizes.TextChanged(c.edit, QString::fromUtf8(c.typed), c.locked));
        EXPECT_EQ(sizes.NewWidth(), c.newWidth);
        EXPECT_EQ(sizes.NewHeight(), c.newHeight);
        EXPECT_EQ(sizes.WidthPercent(), c.widthPercent);
        EXPECT_EQ(sizes.HeightPercent(), c.heightPercent);
        EXPECT_EQ(shown.text[Edit::kWide], QString::fromUtf8(c.shownWide));
        EXPECT_EQ(shown.text[Edit::kHeight], QString::fromUtf8(c.shownHeight));
        EXPECT_EQ(shown.text[Edit::kWidePercent], QString::fromUtf8(c.shownWidePercent));
        EXPECT_EQ(shown.text[Edit::kHeightPercent], QString::fromUtf8(c.shownHeightPercent));
    }
}

TEST(ResizeArithmetic, TypingWritesOnlyTheOtherEditsExceptAnEmptiedOne) {
    // The edit being typed in is never rewritten (its caret would jump), unless it was emptied.
    for (int e = 0; e < 4; ++e) {
        // The indexes 0 to 3 are cast to Edit, so the loop covers the four edits as long as their
        // values run from 0 without gaps.
        for (bool locked : {false, true}) {
            CResizeArithmetic sizes(640, 480);
            for (const auto& [edit, text] : sizes.TextChanged(Edit(e), QStringLiteral("12"), locked))
                EXPECT_NE(edit, Edit(e)) << e << " " << locked;
            // The empty text goes to the object that has just taken "12", so clearing is tested on
            // changed sizes, not on the initial ones.
            const auto cleared = sizes.TextChanged(Edit(e), QString(), locked);
            // This has to stop the test, because front() on an empty list is undefined.
            ASSERT_FALSE(cleared.isEmpty());
            // The "0" for the emptied edit has to be the first write of its batch; the writes for
            // other edits follow it.
            EXPECT_EQ(cleared.front().first, Edit(e));
            EXPECT_EQ(cleared.front().second, QStringLiteral("0"));
        }
    }
}

TEST(ResizeArithmetic, PresetsOfA4000By3000PictureAndChoosingTheThird) {
    CResizeArithmetic sizes(4000, 3000);
    // The presets are 10, 25, 50 and 75 percent of the source, in that order, so index 2 is 50
    // percent and gives 2000 x 1500.
    EXPECT_EQ(sizes.PresetTexts(), QStringList({"400X300", "1000X750", "2000X1500", "3000X2250"}));
    Shown shown;
    shown.Apply(sizes.InitialTexts());
    EXPECT_EQ(shown.text[Edit::kWide], "4000");
    EXPECT_EQ(shown.text[Edit::kHeightPercent], "100");
    shown.Apply(sizes.SelectPreset(2));
    EXPECT_EQ(shown.text[Edit::kWidePercent], "50");
    EXPECT_EQ(shown.text[Edit::kHeightPercent], "50");
    EXPECT_EQ(shown.text[Edit::kWide], "2000");
    EXPECT_EQ(shown.text[Edit::kHeight], "1500");
    EXPECT_EQ(sizes.NewWidth(), 2000);
    EXPECT_EQ(sizes.NewHeight(), 1500);
}

TEST(ResizeArithmetic, PresetProductsTruncateAndOddIndexesFollowTheRule) {
    CResizeArithmetic sizes(999, 37);
    // 99.9 x 3.7, 249.75 x 9.25, 499.5 x 18.5, 749.25 x 27.75: all truncated
    EXPECT_EQ(sizes.PresetTexts(), QStringList({"99X3", "249X9", "499X18", "749X27"}));
    // Index -1 stands for no selection: nothing is written and the size stays 999 wide.
    EXPECT_TRUE(sizes.SelectPreset(-1).isEmpty());
    EXPECT_EQ(sizes.NewWidth(), 999);
    sizes.SelectPreset(7);  // not a preset: 0 percent
    EXPECT_EQ(sizes.NewWidth(), 0);
    EXPECT_EQ(sizes.NewHeight(), 0);
    EXPECT_EQ(sizes.WidthPercent(), 0);
    // A preset is computed from the source and not from the current size, which is 0 after the
    // call above: 25 percent of 999 is 249.75, cut to 249, and of 37 it is 9.25, cut to 9.
    sizes.SelectPreset(1);
    EXPECT_EQ(sizes.WidthPercent(), 25);
    EXPECT_EQ(sizes.NewWidth(), 249);
    EXPECT_EQ(sizes.NewHeight(), 9);
}

TEST(ResizeArithmetic, LeadingIntegerReadsLikeTheCLibrary) {
    // Leading blanks and one sign are accepted, and reading stops at the first other character
    // that is not a digit. 2147483648 is one past the highest int and must give the highest. The
    // lowest int is written as a subtraction because 2147483648 does not fit a 32-bit int before
    // the minus is applied.
    const QPair<const char*, int> cases[] = {{"", 0}, {"42", 42}, {"  7x", 7}, {"+5", 5}, {"-12", -12}, {"x1", 0},
                                             {"007", 7}, {"2147483648", 2147483647}, {"-99999999999", -2147483647 - 1}};
    for (const auto& [text, value] : cases) EXPECT_EQ(CResizeArithmetic::LeadingInteger(text), value) << text;
}

}  // namespace
