#pragma once
// The viewer's messages to the tray program (routing id 1, priority 2), sent at once through
// CIPCMessageMgr on the window thread. Each answers whether a tray program was known; when none
// runs the message is dropped and the answer is false.
#include <QString>

namespace tray_messages {

inline constexpr int kRoutingTray = 1;
inline constexpr int kRoutingViewer = 2;
inline constexpr int kPriority = 2;

// Message types.
inline constexpr unsigned kTypeQuickIndexes = 1;
inline constexpr unsigned kTypeCompleteExit = 2;  // also tray -> viewer: quit
inline constexpr unsigned kTypeHotKey = 3;
inline constexpr unsigned kTypeFileTypeChoice = 4;
inline constexpr unsigned kTypeLockScreen = 5;
inline constexpr unsigned kTypeLockScreenMinutes = 6;

// The extension text that stands for the whole viewer as default program.
inline constexpr const char* kWholeViewer = "open";

bool SendQuickIndexes(bool on);                                  // int32 1/0
bool SendCompleteExit();                                         // no payload
bool SendHotKey(int hotKeyValue);                                // int32
bool SendFileTypeChoice(const QString& extension, bool chosen);  // narrow lower-case string + int32
bool SendLockScreen(bool on);                                    // int32 1/0
bool SendLockScreenMinutes(int minutes);                         // int32

}  // namespace tray_messages
