#include "app/test_crash.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <pthread.h>
#include <unistd.h>

// The functions a crash report must name; kept out of line so their frames are real.
[[gnu::noinline]] void GlimmoraTestCrashWitness(std::atomic<bool>* started) {
    started->store(true);
    for (;;) ::pause();
}

// The faults are the point: the sanitizers must not stop them first.
[[gnu::noinline, gnu::no_sanitize("address", "undefined")]] void GlimmoraTestCrashSegv() {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

[[gnu::noinline]] void GlimmoraTestCrashAbort() { std::abort(); }

[[gnu::noinline, gnu::no_sanitize("address", "undefined")]] void GlimmoraTestCrashFpe() {
    // Both operands unknown to the compiler, so it really divides.
    volatile int dividend = 1;
    volatile int zero = 0;
    volatile int result = dividend / zero;
    (void)result;
    // Processors whose division does not trap.
    ::raise(SIGFPE);
    asm volatile("" ::: "memory");  // keeps this frame: no tail call into raise
}

[[gnu::noinline]] void GlimmoraTestCrashIll() { __builtin_trap(); }

TestCrash TestCrashFromText(const QString& text) {
    if (text == QLatin1String("segv")) return TestCrash::Segv;
    if (text == QLatin1String("abort")) return TestCrash::Abort;
    if (text == QLatin1String("fpe")) return TestCrash::Fpe;
    if (text == QLatin1String("ill")) return TestCrash::Ill;
    if (text == QLatin1String("segv-thread")) return TestCrash::SegvOnWorker;
    return TestCrash::None;
}

TestCrash ReadTestCrashSwitch() { return TestCrashFromText(qEnvironmentVariable("GLIMMORA_TEST_CRASH")); }

void CrashForTest(TestCrash kind) {
    if (kind == TestCrash::None) return;
    static std::atomic<bool> started{false};
    std::thread witness(GlimmoraTestCrashWitness, &started);
    ::pthread_setname_np(witness.native_handle(), "crash-witness");
    witness.detach();
    while (!started.load()) std::this_thread::yield();
    switch (kind) {
    case TestCrash::Segv: GlimmoraTestCrashSegv(); break;
    case TestCrash::Abort: GlimmoraTestCrashAbort(); break;
    case TestCrash::Fpe: GlimmoraTestCrashFpe(); break;
    case TestCrash::Ill: GlimmoraTestCrashIll(); break;
    case TestCrash::SegvOnWorker: {
        // Named by itself before it faults: named from outside, it could fault first.
        std::thread worker([] {
            ::pthread_setname_np(::pthread_self(), "crash-worker");
            GlimmoraTestCrashSegv();
        });
        worker.join();
        break;
    }
    case TestCrash::None: break;
    }
}
