#pragma once
// A fault on purpose, for the tests of crash reporting only. The environment variable
// GLIMMORA_TEST_CRASH ("segv", "abort", "fpe", "ill", or "segv-thread" for a fault on a thread
// of its own named "crash-worker"), read once at start, makes the viewer fault in a function of
// its own name once the main window is up. Unset or any other value: nothing happens.
#include <QString>

enum class TestCrash { None, Segv, Abort, Fpe, Ill, SegvOnWorker };

// The kind the variable asks for.
TestCrash TestCrashFromText(const QString& text);
TestCrash ReadTestCrashSwitch();

// Starts a second thread that waits in GlimmoraTestCrashWitness (so a report must show more
// than the crashing thread), then faults on the calling thread in GlimmoraTestCrashSegv,
// GlimmoraTestCrashAbort, GlimmoraTestCrashFpe or GlimmoraTestCrashIll. Returns only for None.
void CrashForTest(TestCrash kind);
