#pragma once
// Runs row bands of one picture operation on several cores.
// A small process-wide pool of helper threads, started as splits need them and ended after a
// while without work; the calling thread always works on bands itself, so a split finishes
// even when every helper is busy or none could be started.
#include <chrono>
#include <cstdint>
#include <functional>

namespace imaging {

// The processors this process may run on (its CPU affinity, which a container, taskset or a
// benchmark's pinning narrows), at least 1. Pools are sized from it, not from the machine's count.
int UsableProcessorCount();

// Upper bound of threads (the caller included) one split may use; at least 1.
int SplitThreadLimit();
// Sets that bound: 1 keeps all work on the calling thread, 0 restores the default (the cores
// of the machine, at most 16). Meant for benchmarks and tools; takes effect for later splits.
void SetSplitThreadLimit(int threads);

// How long a helper waits for work before it ends (20 s unless set; for tests and benchmarks).
void SetHelperIdleExpiry(std::chrono::milliseconds expiry);

// Calls body(begin, end) for disjoint bands covering [0, count). `workPerItem` is a rough cost
// of one item (say, pixels times filter taps): small jobs run in one band on the calling thread,
// because waking helpers costs more than it saves. Returns when every band is done.
void SplitRows(int count, std::int64_t workPerItem, const std::function<void(int begin, int end)>& body);

}  // namespace imaging
