/*
 * Translates a hot key from Qt's terms into what the X server works with. A Qt key becomes a
 * keysym by range arithmetic or table lookup, and the keysym becomes a keycode by searching the
 * server's keyboard mapping. The modifier masks are found with that same search, then matched
 * against the server's modifier map, and finally turn hot-key flags into a modifier state. Both
 * server queries wait for a reply and reflect the mapping at that moment.
 */
#include "x11_keyboard.h"

#include <Qt>

#include "ipc/hot_key_value.h"

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace tray_tools {

namespace {

// xcb replies are allocated with malloc, so the smart pointer must release them with free, not
// delete.
struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

struct QtToKeysym {
    int qtKey;
    std::uint32_t keysym;
};

// Qt's keys outside Latin-1 that a hot key can carry (hot_key_value.h names them).
constexpr QtToKeysym kSpecialKeys[] = {
    {Qt::Key_Backspace, XK_BackSpace},
    {Qt::Key_Tab, XK_Tab},
    {Qt::Key_Return, XK_Return},
    {Qt::Key_Enter, XK_KP_Enter},
    {Qt::Key_Pause, XK_Pause},
    {Qt::Key_CapsLock, XK_Caps_Lock},
    {Qt::Key_Escape, XK_Escape},
    {Qt::Key_PageUp, XK_Prior},
    {Qt::Key_PageDown, XK_Next},
    {Qt::Key_End, XK_End},
    {Qt::Key_Home, XK_Home},
    {Qt::Key_Left, XK_Left},
    {Qt::Key_Up, XK_Up},
    {Qt::Key_Right, XK_Right},
    {Qt::Key_Down, XK_Down},
    {Qt::Key_Print, XK_Print},
    {Qt::Key_Insert, XK_Insert},
    {Qt::Key_Delete, XK_Delete},
    {Qt::Key_NumLock, XK_Num_Lock},
    {Qt::Key_ScrollLock, XK_Scroll_Lock},
};

// The number pad's operators, which share Qt keys with the main block.
constexpr QtToKeysym kPadOperators[] = {
    {Qt::Key_Asterisk, XK_KP_Multiply}, {Qt::Key_Plus, XK_KP_Add},     {Qt::Key_Minus, XK_KP_Subtract},
    {Qt::Key_Period, XK_KP_Decimal},    {Qt::Key_Slash, XK_KP_Divide},
};

// Bit n stands for modifier n: index 3 gives 1 << 3 = 8, which is Mod1.
std::uint16_t MaskOfModifierIndex(int index) { return std::uint16_t(1u << index); }

}  // namespace

std::uint32_t KeysymFromQtKey(int qtKey, bool keypad) {
    // Pad keys without an entry here, such as Enter, fall through to the general rules below.
    if (keypad) {
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return XK_KP_0 + std::uint32_t(qtKey - Qt::Key_0);
        for (const QtToKeysym& k : kPadOperators)
            if (k.qtKey == qtKey) return k.keysym;
    }
    // Must come before the Latin-1 test, whose range includes A to Z and would give the upper-case
    // keysym. Key_D gives XK_a + 3, which is XK_d.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return XK_a + std::uint32_t(qtKey - Qt::Key_A);
    // Latin-1 keys are their own keysyms (space, digits, punctuation).
    if (qtKey >= Qt::Key_Space && qtKey <= Qt::Key_ydiaeresis) return std::uint32_t(qtKey);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F35) return XK_F1 + std::uint32_t(qtKey - Qt::Key_F1);
    for (const QtToKeysym& k : kSpecialKeys)
        if (k.qtKey == qtKey) return k.keysym;
    return 0;
}

std::uint8_t KeycodeOfKeysym(xcb_connection_t* connection, std::uint32_t keysym) {
    if (!connection || keysym == 0) return 0;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const int first = setup->min_keycode;
    // Keycodes start at 8 or higher, so the count is at most 248 and fits the request's 8-bit
    // field.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    Reply<xcb_get_keyboard_mapping_reply_t> map(xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, xcb_keycode_t(first), std::uint8_t(count)), nullptr));
    if (!map) return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    const int perKey = map->keysyms_per_keycode;
    const int total = xcb_get_keyboard_mapping_keysyms_length(map.get());
    // The keysyms lie key after key, perKey to a key, so the division drops the column. With first
    // 8 and perKey 7, index 115 is keycode 8 + 16 = 24.
    for (int i = 0; i < total; ++i)
        if (syms[i] == keysym) return std::uint8_t(first + i / perKey);
    return 0;
}

ModifierMasks ReadModifierMasks(xcb_connection_t* connection) {
    // These defaults are what the caller gets without a connection or a reply.
    ModifierMasks masks;
    masks.capsLock = XCB_MOD_MASK_LOCK;
    masks.alt = XCB_MOD_MASK_1;
    if (!connection) return masks;
    const std::uint8_t altL = KeycodeOfKeysym(connection, XK_Alt_L);
    const std::uint8_t altR = KeycodeOfKeysym(connection, XK_Alt_R);
    const std::uint8_t numLock = KeycodeOfKeysym(connection, XK_Num_Lock);
    Reply<xcb_get_modifier_mapping_reply_t> map(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr));
    if (!map) return masks;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(map.get());
    const int perModifier = map->keycodes_per_modifier;
    bool altFound = false;
    // Indexes 0-2 are Shift, Lock and Control; Alt and Num Lock live among Mod1-Mod5.
    for (int index = 3; index < 8; ++index) {
        for (int k = 0; k < perModifier; ++k) {
            const xcb_keycode_t code = codes[index * perModifier + k];
            // Empty slots hold 0, and so does the keycode of a keysym no key produces; without
            // this skip the two would match.
            if (code == 0) continue;
            // The first modifier holding an Alt key wins. A flag is needed because masks.alt
            // already starts as Mod1, unlike numLock, where 0 means not found.
            if (!altFound && (code == altL || code == altR)) {
                masks.alt = MaskOfModifierIndex(index);
                altFound = true;
            }
            if (code == numLock && masks.numLock == 0) masks.numLock = MaskOfModifierIndex(index);
        }
    }
    return masks;
}

// Lock bits are left out of the result. Ctrl and Alt with Alt on Mod1 give 4 | 8 = 12.
std::uint16_t ModifierStateOfFlags(int flags, const ModifierMasks& masks) {
    std::uint16_t state = 0;
    if (flags & hot_key::kShift) state |= XCB_MOD_MASK_SHIFT;
    if (flags & hot_key::kCtrl) state |= XCB_MOD_MASK_CONTROL;
    if (flags & hot_key::kAlt) state |= masks.alt;
    return state;
}

}  // namespace tray_tools
