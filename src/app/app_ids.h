#pragma once
// Fixed names by which viewer processes, the tray program and the updater find each other.

namespace app_ids {

inline constexpr const char* kMainWindowClass = "GlimmoraMainFrameClass-b1f78b3cc4bd764c";
inline constexpr const char* kSingleInstanceReceiver = "43AF68E358C97DCF97C45EA164F";
inline constexpr const char* kAlwaysReceiver = "IPC-43AF68E358C97DCF97C45EA164F_Always";
inline constexpr const char* kSetFileAssociationMutex = "GlimmoraMainSetFileAssociation-9c1a7e1574578709";
inline constexpr const char* kExitMutex = "GlimmoraMainExitMutex-ad756f18033b6ea0";
inline constexpr const char* kTrayMutex = "Global\\GlimmoraTray-95745a12eeaa410d";
inline constexpr const char* kTrayUpgradeMutex = "GlimmoraTrayUpgradePrivilegeName-d7a77ee6517af62d";
inline constexpr const char* kUpgradeMutex = "9BB62ABF-C1B3-43ED-BABF-B085F3FB3A57";
inline constexpr const char* kUpdaterMutex = "GLIMMORA_570E6FBC-027B-461C-9218-8447018C832F";
inline constexpr const char* kQuitBroadcastMessage = "Glimmora_quit_broadcast_msg";
// Tag of every hand-over message.
inline constexpr unsigned kHandoverTag = 0x22678201u;
// The caption of a main window that shows no picture.
inline constexpr const char* kIdleCaption = "Glimmora";

// The tray program and the association component, by the names the code knows them by.
inline constexpr const char* kTrayProgram = "GlimmoraTray";
inline constexpr const char* kAssociationComponent = "Tessaly.dll";

}  // namespace app_ids
