/*
 * Each public function packs its arguments into a message for the tray's routing id and hands it
 * to the shared message manager, neither queued nor waiting. Single values go through SendInt.
 */
#include "ipc/tray_messages.h"

#include "ipc/ipc_message.h"
#include "ipc/ipc_message_mgr.h"

namespace tray_messages {
namespace {

bool SendToTray(const IPC::Message& message) { return CIPCMessageMgr::Instance().Send(message, false, false); }

bool SendInt(unsigned type, int value) {
    IPC::Message message(kRoutingTray, type, kPriority);
    // A failed write ends here, so no message goes out without its value.
    if (!message.WriteInt(value)) return false;
    return SendToTray(message);
}

}  // namespace

bool SendQuickIndexes(bool on) { return SendInt(kTypeQuickIndexes, on ? 1 : 0); }

bool SendCompleteExit() { return SendToTray(IPC::Message(kRoutingTray, kTypeCompleteExit, kPriority)); }

bool SendHotKey(int hotKeyValue) { return SendInt(kTypeHotKey, hotKeyValue); }

bool SendFileTypeChoice(const QString& extension, bool chosen) {
    IPC::Message message(kRoutingTray, kTypeFileTypeChoice, kPriority);
    // Items carry no type marks, so the receiver must read the string first, then the integer.
    if (!message.WriteString(extension.toLower().toStdString()) || !message.WriteInt(chosen ? 1 : 0)) return false;
    return SendToTray(message);
}

bool SendLockScreen(bool on) { return SendInt(kTypeLockScreen, on ? 1 : 0); }

bool SendLockScreenMinutes(int minutes) { return SendInt(kTypeLockScreenMinutes, minutes); }

}  // namespace tray_messages
