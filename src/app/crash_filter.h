#pragma once
// Crash reporting: a handler for the fatal signals that starts the uploader "Halvard" with the
// crash information and waits for it, and the upkeep of the crash folder (temp/crash/ in the
// data folder). The command line the uploader gets is in components/halvard/halvard.h.
#include <QString>

#include <optional>

// Where the handler looks for the uploader, in this order: the program folder, its Utils/,
// the parent folder, the parent's Utils/, the grandparent folder; each + "Halvard". Only a
// readable file that no other user can have put there (file and folder ours or root's, not
// writable by others, nor by a group but our own) is started.
struct CrashUploaderCandidates {
    static constexpr int kCount = 5;
    QString paths[kCount];
};
CrashUploaderCandidates CrashUploaderPaths(const QString& programFolder);

// Installs the handler for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT (SA_ONSTACK, with an
// alternate stack for the calling thread) and prepares everything it needs: the uploader's
// candidate paths, the environment it gets, the crash folder. 0 on success, kCrashFilterFailed
// otherwise. A handler that was in place before the first call (a sanitizer's, a preloaded
// library's) is called after the report, with the same information; when it returns, the
// process ends with the signal. Window thread, before other threads start when it can be.
constexpr long kCrashFilterFailed = 0x80004005L;
long InstallCrashFilter();

// The crash information the uploader gets: the source name, the report flag, and the version
// given, or without one the program's own ("%d.%d.%d.%d"). Texts are cut to 259 characters.
// Window thread; call after InstallCrashFilter or before, either works.
void SetCrashInfo(const QString& source, int reportFlag, std::optional<QString> version = std::nullopt);
// The program's version as "major.minor.patch.tweak".
QString ProgramFileVersion();

// Code loaded later (a Qt plugin, a component, a library they pull in) may put its own handler
// in place of ours; this puts ours back for every signal where it is gone, and the alternate
// stack of the installing thread when that thread has none. The number of signals whose
// handler was put back. A no-op before InstallCrashFilter. Any thread, never in a handler.
int ReassertCrashFilter();

// The crash folder: the data folder's temp/crash/ (with its slash).
QString CrashFolder();

// Keeps the crash folder small: lists its *.dmp files and, when there are more than `keep`,
// deletes them in ascending order of their full paths until `keep` remain (the names begin
// with the time, so the oldest go). Window thread.
void TrimCrashDumps(int keep);

// This run's temporary files: tempprint.jpg in temp/ (the print file), then TrimCrashDumps(10).
void DeleteTempFiles();
