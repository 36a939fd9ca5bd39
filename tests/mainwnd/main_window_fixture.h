#pragma once
// Shared set-up of the main-window tests: one QApplication with the program's exit sequence, a
// temporary data folder per test, and keys sent straight to a window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include "support/exit_sequence.h"
#include "support/temp_root.h"

class MainWindowFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char arg0[] = "test";
        static char* argv[] = {arg0};
        if (!QApplication::instance()) new QApplication(argc, argv);
        test_support::InstallExitSequence();
    }
    static void Pump() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    static void Key(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods, text);
        QApplication::sendEvent(target, &release);
        Pump();
    }
    TempRoot m_root;
};
