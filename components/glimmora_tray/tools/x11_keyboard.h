#pragma once
// What a global key grab on X11 needs to know about the keyboard: the X keysym of a Qt key, the
// keycode that produces a keysym, and the modifier bits Alt, Num Lock and Caps Lock sit on in
// the server's current modifier map. Window thread only (the connection is the application's).
#include <cstdint>

struct xcb_connection_t;

namespace tray_tools {

// The keysym of a Qt key (Qt::Key_*), with `keypad` for the number pad's keys; 0 when there is
// none. Letters give their lower-case keysym, the one the keymap's first column holds.
std::uint32_t KeysymFromQtKey(int qtKey, bool keypad);

// The first keycode whose mapping holds `keysym` in any column; 0 when no key produces it.
std::uint8_t KeycodeOfKeysym(xcb_connection_t* connection, std::uint32_t keysym);

struct ModifierMasks {
    std::uint16_t alt = 0;       // the ModN bit of Alt_L / Alt_R (Mod1 when none is mapped)
    std::uint16_t numLock = 0;   // the ModN bit of Num_Lock (0 when Num Lock is not mapped)
    std::uint16_t capsLock = 0;  // Lock
};
ModifierMasks ReadModifierMasks(xcb_connection_t* connection);

// The X modifier state of the hot-key flags (1 Shift, 2 Ctrl, 4 Alt; the extended bit carries
// no modifier).
std::uint16_t ModifierStateOfFlags(int flags, const ModifierMasks& masks);

}  // namespace tray_tools
