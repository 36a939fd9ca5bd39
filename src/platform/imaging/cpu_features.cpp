/*
 * Answers from the compiler's run-time processor detection, initialised on each call; builds for
 * other architectures get a constant false.
 */
#include "platform/imaging/cpu_features.h"

namespace imaging {

#if defined(__x86_64__) || defined(__i386__)
bool CpuHasSsse3() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3");
}

bool CpuHasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#else
bool CpuHasSsse3() { return false; }
bool CpuHasAvx2() { return false; }
#endif

}  // namespace imaging
