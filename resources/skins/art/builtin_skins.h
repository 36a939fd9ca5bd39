#pragma once
// True when the built-in message-box skin archive is linked into the program.
bool BuiltinSkinsAvailable();
