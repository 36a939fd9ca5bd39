#include "ipc/hot_key_value.h"

#include <gtest/gtest.h>

namespace {

struct KeyCase {
    int qtKey;
    Qt::KeyboardModifiers modifiers;
    int value;
};

// Values the way config.ini and the tray program hold them.
const KeyCase kCases[] = {
    {Qt::Key_D, Qt::AltModifier, 0x444},
    {Qt::Key_F, Qt::ControlModifier | Qt::AltModifier, 'F' | (6 << 8)},
    {Qt::Key_F5, Qt::ShiftModifier, 0x74 | (1 << 8)},
    {Qt::Key_F24, Qt::ControlModifier, 0x87 | (2 << 8)},
    {Qt::Key_7, Qt::ControlModifier | Qt::ShiftModifier, '7' | (3 << 8)},
    {Qt::Key_7, Qt::ControlModifier | Qt::KeypadModifier, 0x67 | (2 << 8)},
    {Qt::Key_PageUp, Qt::ControlModifier, 0x21 | (10 << 8)},
    {Qt::Key_Delete, Qt::AltModifier, 0x2E | (12 << 8)},
    {Qt::Key_Left, Qt::ControlModifier | Qt::AltModifier, 0x25 | (14 << 8)},
    {Qt::Key_Minus, Qt::ControlModifier, 0xBD | (2 << 8)},
    {Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier, 0x6D | (2 << 8)},
    {Qt::Key_Slash, Qt::AltModifier | Qt::KeypadModifier, 0x6F | (4 << 8)},
    {Qt::Key_BracketLeft, Qt::ControlModifier, 0xDB | (2 << 8)},
    {Qt::Key_Space, Qt::ControlModifier | Qt::AltModifier, 0x20 | (6 << 8)},
};

TEST(HotKeyValue, QtKeysMapToTheStoredValueAndBack) {
    for (const KeyCase& c : kCases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(hot_key::ValueFromQt(c.qtKey, c.modifiers), c.value);
        bool keypad = false;
        EXPECT_EQ(hot_key::QtKeyFromVirtualKey(hot_key::KeyCode(c.value), &keypad), c.qtKey);
        EXPECT_EQ(keypad, c.modifiers.testFlag(Qt::KeypadModifier));
        EXPECT_EQ(hot_key::QtModifiersFromFlags(hot_key::Modifiers(c.value)),
                  c.modifiers & ~Qt::KeyboardModifiers(Qt::KeypadModifier));
    }
}

TEST(HotKeyValue, ShiftedSymbolsNameTheKeyUnderThem) {
    EXPECT_EQ(hot_key::ValueFromQt(Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier), '1' | (3 << 8));
    EXPECT_EQ(hot_key::ValueFromQt(Qt::Key_Asterisk, Qt::ShiftModifier), '8' | (1 << 8));
    EXPECT_EQ(hot_key::ValueFromQt(Qt::Key_Asterisk, Qt::KeypadModifier), 0x6A);
    EXPECT_EQ(hot_key::ValueFromQt(Qt::Key_Underscore, Qt::ShiftModifier), 0xBD | (1 << 8));
}

TEST(HotKeyValue, KeysWithoutACodeGiveNoValue) {
    EXPECT_EQ(hot_key::ValueFromQt(Qt::Key_Control, Qt::ControlModifier), 0);
    EXPECT_EQ(hot_key::ValueFromQt(Qt::Key_Alt, Qt::AltModifier), 0);
    EXPECT_EQ(hot_key::ValueFromQt(Qt::Key_VolumeUp, {}), 0);
    EXPECT_EQ(hot_key::QtKeyFromVirtualKey(0xFF), Qt::Key_unknown);
}

TEST(HotKeyValue, DisplayTextPutsCtrlShiftAltFirst) {
    EXPECT_EQ(hot_key::DisplayText(0), QString());
    EXPECT_EQ(hot_key::DisplayText(hot_key::kDefaultValue), QStringLiteral("Alt + D"));
    EXPECT_EQ(hot_key::DisplayText('F' | (7 << 8)), QStringLiteral("Ctrl + Shift + Alt + F"));
    EXPECT_EQ(hot_key::DisplayText(0x74 | (2 << 8)), QStringLiteral("Ctrl + F5"));
    EXPECT_EQ(hot_key::DisplayText(0x67 | (2 << 8)), QStringLiteral("Ctrl + Num 7"));
    EXPECT_EQ(hot_key::kDefaultValue, 1092);
}

}  // namespace
