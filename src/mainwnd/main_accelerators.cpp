/*
 * Maps a key press to a command id in two stages: first by the character typed, then by key code
 * and modifiers in a fixed table. The QKeyEvent overload only unpacks the event for the other one.
 */
#include "mainwnd/main_accelerators.h"

#include <QKeyEvent>
#include <QString>

namespace {

struct Entry {
    int key;
    Qt::KeyboardModifiers modifiers;
    int command;
};

// Searched from the top, and the first match wins, so a repeated key and modifier pair further
// down would have no effect. Several keys may share a command, as Right, Space and PageDown do.
const Entry kVirtualKeys[] = {
    {Qt::Key_Tab, Qt::NoModifier, main_cmd::kInfo},
    {Qt::Key_G, Qt::NoModifier, main_cmd::kLocation},
    {Qt::Key_1, Qt::NoModifier, main_cmd::kActualSize},
    {Qt::Key_Left, Qt::NoModifier, main_cmd::kPrevious},
    {Qt::Key_Right, Qt::NoModifier, main_cmd::kNext},
    {Qt::Key_Space, Qt::NoModifier, main_cmd::kNext},
    {Qt::Key_L, Qt::ControlModifier, main_cmd::kRotateLeft},
    {Qt::Key_R, Qt::ControlModifier, main_cmd::kRotateRight},
    {Qt::Key_Delete, Qt::NoModifier, main_cmd::kDelete},
    {Qt::Key_F2, Qt::NoModifier, main_cmd::kResize},
    {Qt::Key_E, Qt::ControlModifier, main_cmd::kEnhance},
    {Qt::Key_M, Qt::NoModifier, main_cmd::kMainMenu},
    {Qt::Key_Return, Qt::NoModifier, main_cmd::kFullScreen},
    {Qt::Key_Enter, Qt::NoModifier, main_cmd::kFullScreen},
    {Qt::Key_O, Qt::ControlModifier, main_cmd::kOpenFile},
    {Qt::Key_S, Qt::ControlModifier, main_cmd::kSaveAs},
    {Qt::Key_C, Qt::ControlModifier, main_cmd::kCopy},
    {Qt::Key_P, Qt::ControlModifier, main_cmd::kPrint},
    {Qt::Key_T, Qt::NoModifier, main_cmd::kKeepOnTop},
    {Qt::Key_F5, Qt::NoModifier, main_cmd::kSettings},
    {Qt::Key_Up, Qt::NoModifier, main_cmd::kScrollUp},
    {Qt::Key_Down, Qt::NoModifier, main_cmd::kScrollDown},
    // Keys other viewers have taught people; none of them takes a key of the entries above.
    {Qt::Key_Home, Qt::NoModifier, main_cmd::kFirstPicture},
    {Qt::Key_End, Qt::NoModifier, main_cmd::kLastPicture},
    {Qt::Key_PageUp, Qt::NoModifier, main_cmd::kPrevious},
    {Qt::Key_PageDown, Qt::NoModifier, main_cmd::kNext},
    {Qt::Key_F11, Qt::NoModifier, main_cmd::kFullScreen},
    {Qt::Key_0, Qt::ControlModifier, main_cmd::kFitToWindow},
};

}  // namespace

int AcceleratorCommand(int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    // Character entries: whatever keys and shift state produce the character.
    if (text == "/") return main_cmd::kActualSize;
    // Modifiers are not looked at here, so "+" zooms in whether it comes from Shift and another
    // key or from the keypad.
    if (text == "+" || text == "=") return main_cmd::kZoomIn;
    if (text == "-") return main_cmd::kZoomOut;
    // Drops flags such as KeypadModifier, which Qt sets for keypad keys; otherwise the keypad's
    // Enter would not equal the NoModifier of its entry.
    const Qt::KeyboardModifiers relevant =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // The remaining modifiers must be equal, not merely included: Ctrl+L rotates left, but
    // Ctrl+Shift+L finds nothing and gives 0.
    for (const Entry& e : kVirtualKeys)
        if (e.key == key && e.modifiers == relevant) return e.command;
    return 0;
}

int AcceleratorCommand(const QKeyEvent& event) {
    return AcceleratorCommand(event.key(), event.modifiers(), event.text());
}
