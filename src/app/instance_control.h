#pragma once
// What one viewer process does to and with the others of the same user: hand-over sends,
// the tray program, the pending update and the complete exit.
#include <QString>

#include "platform/system/handover_channel.h"

// Sends a hand-over text to the first receiver with this window name in another process.
// `found` tells whether there was one; the result is its answer (0 when none).
qint64 SendHandoverToReceiver(const QString& windowName, const QString& text, bool* found = nullptr);
// Sends a hand-over text to one peer and returns its answer.
qint64 SendHandoverText(const platform::HandoverPeer& peer, const QString& text);
// Main windows of other viewer processes, in the order they are asked.
QList<platform::HandoverPeer> OtherMainWindows();

// Either tray mutex is held: the tray program runs (or runs elevated for an upgrade).
bool IsTrayProgramRunning();
QString TrayProgramPath();
// Starts the tray program with the arguments followed by " --from=main", unless it runs.
bool StartTrayProgram(const QString& arguments);
// The installer's settings ask for an update and no updater runs.
bool IsUpdatePending();
// Part of closing with `completely_exit` on: when this is the last viewer, the tray program
// is told to quit and then stopped.
void CompleteExit();
