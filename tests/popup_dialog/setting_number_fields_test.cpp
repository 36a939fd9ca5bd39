// What the settings dialog's number fields store for a text: the default for an empty field,
// the number the text starts with clamped to its range, nothing for a text without a number.
#include <gtest/gtest.h>

#include "popup_dialog/setting_number_fields.h"

namespace {

TEST(SettingNumberFields, TextsBecomeClampedValuesOrNothing) {
    const struct {
        const char* text;
        std::optional<int> zoom;
        std::optional<int> quality;
    } cases[] = {
        {"", 8, 80},
        {"40", 32, 40},
        {"32", 32, 32},
        {"31", 31, 31},
        {"5", 5, 5},
        {"4", 4, 4},
        {"2", 4, 2},
        {"150", 32, 100},
        {"99", 32, 99},
        {"1", 4, 1},
        {"0", 4, 0},
        {"-5", 4, 0},
        {"  +12", 12, 12},        // leading blanks and a sign, as the string-to-integer reading takes them
        {"12abc", 12, 12},        // the rest after the number is ignored
        {"99999999999", 32, 100},  // past the 32-bit range: the highest value, never a wrapped one
        {"-99999999999", 4, 0},
        {"abc", std::nullopt, std::nullopt},
        {"-", std::nullopt, std::nullopt},
        {" ", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MaxZoomFromText(QString::fromLatin1(c.text)), c.zoom) << '"' << c.text << '"';
        EXPECT_EQ(JpegQualityFromText(QString::fromLatin1(c.text)), c.quality) << '"' << c.text << '"';
    }
}

}  // namespace
