#pragma once
// The application object and the temporary data folder a whole test program shares: the
// settings object lives as long as the process, so its folder must too.
#include <QApplication>

#include "support/exit_sequence.h"
#include "support/temp_root.h"

inline TempRoot& SharedRoot() {
    static TempRoot root;
    return root;
}

// Never destroyed: Qt's own statics must not outlive it at exit.
inline QApplication& TestApp() {
    SharedRoot();
    test_support::InstallExitSequence();
    static int argc = 1;
    static char name[] = "glimmora_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

