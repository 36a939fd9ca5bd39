#pragma once
// The screenshot hot key as the viewer and the tray program exchange it: bits 0-7 a virtual-key
// code, bits 8-15 the modifier flags (1 Shift, 2 Ctrl, 4 Alt, 8 extended key); 0 is no hot key.
// The value is what config.ini and the channel carry, so both programs must read it alike:
// this header is the one mapping between it and Qt's keys. Pure functions, any thread.
#include <Qt>
#include <QKeySequence>
#include <QString>

namespace hot_key {

inline constexpr int kShift = 1;
inline constexpr int kCtrl = 2;
inline constexpr int kAlt = 4;
inline constexpr int kExtended = 8;
inline constexpr int kDefaultValue = 'D' | (kAlt << 8);  // Alt + D, 1092

inline int KeyCode(int value) { return value & 0xFF; }
inline int Modifiers(int value) { return (value >> 8) & 0xFF; }
inline int MakeValue(int keyCode, int modifiers) { return (keyCode & 0xFF) | ((modifiers & 0xFF) << 8); }

namespace detail {

struct KeyPair {
    int virtualKey;
    int qtKey;
};

// Keys outside the letter, digit and function-key ranges. The extended ones are the keys the
// keyboard doubles (the navigation block beside the number pad).
inline constexpr KeyPair kNamedKeys[] = {
    {0x08, Qt::Key_Backspace}, {0x09, Qt::Key_Tab},       {0x0D, Qt::Key_Return},   {0x13, Qt::Key_Pause},
    {0x14, Qt::Key_CapsLock},  {0x1B, Qt::Key_Escape},    {0x20, Qt::Key_Space},    {0x21, Qt::Key_PageUp},
    {0x22, Qt::Key_PageDown},  {0x23, Qt::Key_End},       {0x24, Qt::Key_Home},     {0x25, Qt::Key_Left},
    {0x26, Qt::Key_Up},        {0x27, Qt::Key_Right},     {0x28, Qt::Key_Down},     {0x2C, Qt::Key_Print},
    {0x2D, Qt::Key_Insert},    {0x2E, Qt::Key_Delete},    {0x6A, Qt::Key_Asterisk}, {0x6B, Qt::Key_Plus},
    {0x6D, Qt::Key_Minus},     {0x6E, Qt::Key_Period},    {0x6F, Qt::Key_Slash},    {0x90, Qt::Key_NumLock},
    {0x91, Qt::Key_ScrollLock}, {0xBA, Qt::Key_Semicolon}, {0xBB, Qt::Key_Equal},   {0xBC, Qt::Key_Comma},
    {0xBD, Qt::Key_Minus},     {0xBE, Qt::Key_Period},    {0xBF, Qt::Key_Slash},    {0xC0, Qt::Key_QuoteLeft},
    {0xDB, Qt::Key_BracketLeft}, {0xDC, Qt::Key_Backslash}, {0xDD, Qt::Key_BracketRight},
    {0xDE, Qt::Key_Apostrophe},
};

// A shifted symbol reported by Qt (US layout) names the key under it: Shift+1 arrives as "!".
inline constexpr KeyPair kShiftedSymbols[] = {
    {'1', Qt::Key_Exclam},      {'2', Qt::Key_At},          {'3', Qt::Key_NumberSign}, {'4', Qt::Key_Dollar},
    {'5', Qt::Key_Percent},     {'6', Qt::Key_AsciiCircum}, {'7', Qt::Key_Ampersand},  {'8', Qt::Key_Asterisk},
    {'9', Qt::Key_ParenLeft},   {'0', Qt::Key_ParenRight},  {0xBA, Qt::Key_Colon},     {0xBB, Qt::Key_Plus},
    {0xBC, Qt::Key_Less},       {0xBD, Qt::Key_Underscore}, {0xBE, Qt::Key_Greater},   {0xBF, Qt::Key_Question},
    {0xC0, Qt::Key_AsciiTilde}, {0xDB, Qt::Key_BraceLeft},  {0xDC, Qt::Key_Bar},       {0xDD, Qt::Key_BraceRight},
    {0xDE, Qt::Key_QuoteDbl},
};

// The number pad's operators share Qt keys with the main block; the pad's codes win only with
// the keypad modifier.
inline constexpr bool IsPadOperator(int virtualKey) { return virtualKey >= 0x6A && virtualKey <= 0x6F; }

}  // namespace detail

// The keys that carry the extended bit by themselves.
inline bool IsExtendedKey(int keyCode) {
    return (keyCode >= 0x21 && keyCode <= 0x28) || keyCode == 0x2D || keyCode == 0x2E || keyCode == 0x90;
}

// The virtual-key code of a Qt key, 0 when it has none (modifier keys, media keys).
inline int VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers = {}) {
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 'A' + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return keypad ? 0x60 + (qtKey - Qt::Key_0) : '0' + (qtKey - Qt::Key_0);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return 0x70 + (qtKey - Qt::Key_F1);
    if (qtKey == Qt::Key_Enter) return 0x0D;
    if (qtKey == Qt::Key_Backtab) return 0x09;
    for (const detail::KeyPair& pair : detail::kNamedKeys) {
        if (pair.qtKey != qtKey) continue;
        if (detail::IsPadOperator(pair.virtualKey) != keypad && (qtKey == Qt::Key_Minus || qtKey == Qt::Key_Period ||
                                                                 qtKey == Qt::Key_Slash || qtKey == Qt::Key_Plus ||
                                                                 qtKey == Qt::Key_Asterisk))
            continue;
        return pair.virtualKey;
    }
    for (const detail::KeyPair& pair : detail::kShiftedSymbols)
        if (pair.qtKey == qtKey) return pair.virtualKey;
    return 0;
}

// The Qt key of a virtual-key code, Qt::Key_unknown when it has none; `keypad` tells whether it is
// a key of the number pad.
inline int QtKeyFromVirtualKey(int keyCode, bool* keypad = nullptr) {
    if (keypad) *keypad = false;
    if (keyCode >= 'A' && keyCode <= 'Z') return Qt::Key_A + (keyCode - 'A');
    if (keyCode >= '0' && keyCode <= '9') return Qt::Key_0 + (keyCode - '0');
    if (keyCode >= 0x60 && keyCode <= 0x69) {
        if (keypad) *keypad = true;
        return Qt::Key_0 + (keyCode - 0x60);
    }
    if (keyCode >= 0x70 && keyCode <= 0x87) return Qt::Key_F1 + (keyCode - 0x70);
    for (const detail::KeyPair& pair : detail::kNamedKeys) {
        if (pair.virtualKey != keyCode) continue;
        if (keypad) *keypad = detail::IsPadOperator(keyCode);
        return pair.qtKey;
    }
    return Qt::Key_unknown;
}

inline int ModifierFlagsFromQt(Qt::KeyboardModifiers modifiers) {
    int flags = 0;
    if (modifiers.testFlag(Qt::ShiftModifier)) flags |= kShift;
    if (modifiers.testFlag(Qt::ControlModifier)) flags |= kCtrl;
    if (modifiers.testFlag(Qt::AltModifier)) flags |= kAlt;
    return flags;
}

inline Qt::KeyboardModifiers QtModifiersFromFlags(int flags) {
    Qt::KeyboardModifiers modifiers;
    if (flags & kShift) modifiers |= Qt::ShiftModifier;
    if (flags & kCtrl) modifiers |= Qt::ControlModifier;
    if (flags & kAlt) modifiers |= Qt::AltModifier;
    return modifiers;
}

// The value of a key event: 0 when the key has no code (a modifier alone, a media key).
inline int ValueFromQt(int qtKey, Qt::KeyboardModifiers modifiers) {
    const int keyCode = VirtualKeyFromQt(qtKey, modifiers);
    if (keyCode == 0) return 0;
    int flags = ModifierFlagsFromQt(modifiers);
    if (IsExtendedKey(keyCode)) flags |= kExtended;
    return MakeValue(keyCode, flags);
}

// The name of the key alone, in the names the desktop shows for keys ("D", "F5", "PgUp").
inline QString KeyName(int keyCode) {
    bool keypad = false;
    const int qtKey = QtKeyFromVirtualKey(keyCode, &keypad);
    if (qtKey == Qt::Key_unknown) return QString();
    const QString name = QKeySequence(qtKey).toString(QKeySequence::NativeText);
    return keypad ? QStringLiteral("Num ") + name : name;
}

// The desktop's name of one modifier ("Ctrl", "Shift", "Alt").
inline QString ModifierName(Qt::KeyboardModifier modifier) {
    const QString chord = QKeySequence(QKeyCombination(modifier, Qt::Key_A)).toString(QKeySequence::NativeText);
    return chord.left(chord.size() - 2);  // the chord ends in "+A"
}

// The text shown for a value: modifiers in the order Ctrl, Shift, Alt, each followed by " + ",
// then the key's name; empty for 0.
inline QString DisplayText(int value) {
    if (value == 0) return QString();
    const int flags = Modifiers(value);
    QString text;
    if (flags & kCtrl) text += ModifierName(Qt::ControlModifier) + " + ";
    if (flags & kShift) text += ModifierName(Qt::ShiftModifier) + " + ";
    if (flags & kAlt) text += ModifierName(Qt::AltModifier) + " + ";
    return text + KeyName(KeyCode(value));
}

}  // namespace hot_key
