#pragma once
// The application object of tests that draw but show no widgets: made unless an application
// exists, and never destroyed (Qt's own statics must not outlive it at exit).
#include <QGuiApplication>

#include "support/exit_sequence.h"

inline void EnsureGuiApplication() {
    test_support::InstallExitSequence();
    static int argc = 1;
    static char name[] = "glimmora_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}
