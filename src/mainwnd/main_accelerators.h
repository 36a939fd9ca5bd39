#pragma once
// The main window's accelerator table: which key gives which command.
#include <Qt>

class QKeyEvent;

namespace main_cmd {
inline constexpr int kInfo = 20000;
inline constexpr int kLocation = 20001;
inline constexpr int kActualSize = 20002;
inline constexpr int kZoomIn = 20003;
inline constexpr int kZoomOut = 20004;
inline constexpr int kPrevious = 20005;
inline constexpr int kNext = 20006;
inline constexpr int kRotateLeft = 20007;
inline constexpr int kRotateRight = 20008;
inline constexpr int kDelete = 20009;
inline constexpr int kResize = 20010;
inline constexpr int kEnhance = 20011;
inline constexpr int kMainMenu = 20012;
inline constexpr int kFullScreen = 20013;
inline constexpr int kConvert = 20014;
// Keys people expect of a viewer, beside the original table: Home / End, F11 and Ctrl+0.
inline constexpr int kFirstPicture = 20015;
inline constexpr int kLastPicture = 20016;
inline constexpr int kFitToWindow = 20017;
inline constexpr int kOpenFile = 21000;
inline constexpr int kSaveAs = 21001;
inline constexpr int kCopy = 21002;
inline constexpr int kShowInFolder = 21003;
inline constexpr int kNothing = 21004;
inline constexpr int kPrint = 21100;
inline constexpr int kWallpaper = 21101;
inline constexpr int kKeepOnTop = 21600;
inline constexpr int kWheelTurnsPages = 21700;
inline constexpr int kWheelZooms = 21701;
inline constexpr int kToolbarTop = 21750;
inline constexpr int kToolbarBottom = 21751;
inline constexpr int kSettings = 21800;
inline constexpr int kAbout = 21801;
inline constexpr int kRerender = 21802;
inline constexpr int kOpenWith = 21803;
inline constexpr int kFeedback = 21804;
inline constexpr int kScrollUp = 26000;
inline constexpr int kScrollDown = 26001;
inline constexpr int kDefaultViewer = 26002;
inline constexpr int kCloseButton = 1023;
inline constexpr int kMaximiseButton = 1026;
inline constexpr int kMinimiseButton = 1027;
}  // namespace main_cmd

// The command of a key press, or 0 when the key is no accelerator. Letter and function keys
// match only with exactly their modifiers; "/", "+", "=" and "-" match by the character typed.
int AcceleratorCommand(int key, Qt::KeyboardModifiers modifiers, const QString& text);
int AcceleratorCommand(const QKeyEvent& event);
