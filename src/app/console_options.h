#pragma once
// Options answered on the terminal before anything else starts: no log, no window, no
// hand-over to a running viewer.
#include <QStringList>

#include <cstdio>

// "--version" or "--help" (also "-h") as the only argument: prints the answer to `out` and
// returns true with the exit code in `exitCode`. False for any other command line.
bool AnswerConsoleOption(const QStringList& arguments, std::FILE* out, int* exitCode);
