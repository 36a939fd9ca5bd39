#pragma once
// The messages of copy, delete, show in folder and open with: section [SHELL_ACTIONS] of the
// language files, with the Chinese wording built in for a file that lacks a key.
#include <QString>

enum class ShellActionText {
    ClipboardTooLarge,
    TrashFailed,       // "%s" stands for the reason
    ShowFolderFailed,
    LaunchFailed,      // "%s" stands for the reason
};

// The text in the current language; `reason` replaces "%s" where the text has one.
QString GetShellActionText(ShellActionText id, const QString& reason = QString());
