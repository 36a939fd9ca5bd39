#pragma once
// A test program's exit sequence: what the viewer's exit does before static destruction, done
// once the last test has run. The shared application object is never destroyed, so nothing
// else marks that point; later, static destruction takes the objects background jobs use.
#include <gtest/gtest.h>

#include "view_render/thread_pool.h"

namespace test_support {

class ExitSequenceListener : public ::testing::EmptyTestEventListener {
public:
    void OnTestProgramEnd(const ::testing::UnitTest&) override { view_render::ShutdownProcessPool(); }
};

// Safe to call any number of times; the listener is installed once.
inline void InstallExitSequence() {
    static const bool installed = [] {
        ::testing::UnitTest::GetInstance()->listeners().Append(new ExitSequenceListener);
        return true;
    }();
    (void)installed;
}

}  // namespace test_support
