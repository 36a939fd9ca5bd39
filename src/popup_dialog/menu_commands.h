#pragma once
// Command ids the menus report and the private messages they report them with.
// The main window's command table gives each id its meaning.

namespace popup_dialog {

// A menu closed: wParam = the chosen command id, or -1 without a choice; lParam 0.
constexpr unsigned kMsgMenuClosed = 0x8203;  // 33283
// The drop-down list window: wParam = the chosen row index (or -1 to just close it); lParam 0.
constexpr unsigned kMsgListSelected = 3054;

constexpr int kCmdNoChoice = -1;

constexpr int kCmdShowInfo = 20000;         // picture information window
constexpr int kCmdActualSize = 20002;       // toggle actual size / fit
constexpr int kCmdDelete = 20009;           // delete the current picture
constexpr int kCmdFullScreen = 20013;       // toggle full screen
constexpr int kCmdOpenFile = 21000;         // open a picture
constexpr int kCmdSaveAs = 21001;           // save as
constexpr int kCmdCopy = 21002;             // copy to the clipboard
constexpr int kCmdShowInFolder = 21003;     // show the file in its folder
constexpr int kCmdPrint = 21100;            // print
constexpr int kCmdWallpaper = 21101;        // set as desktop wallpaper
constexpr int kCmdKeepOnTop = 21600;        // keep the main window on top
constexpr int kCmdWheelTurnPage = 21700;    // the wheel turns pages
constexpr int kCmdWheelZoom = 21701;        // the wheel zooms
constexpr int kCmdSettings = 21800;         // settings dialog
constexpr int kCmdAbout = 21801;            // about box
constexpr int kCmdFeedback = 21804;         // feedback dialog
constexpr int kCmdDefaultViewer = 26002;    // flip the default-viewer setting

// Timer of the main menu that hides the wheel sub-menu once the cursor has left it.
constexpr int kTimerWheelSubMenu = 2021;

}  // namespace popup_dialog
