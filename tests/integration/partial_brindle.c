/* A statistics component that lacks "SendStatUrl" and whose "CreatePLibWrapper" makes nothing:
 * the viewer must skip those calls. It counts the calls it does get. */
#include <stdio.h>
#include <stdlib.h>

#define EXPORT __attribute__((visibility("default")))

static int g_starts;
static int g_waits;
static int g_lastWait = -1;
static int g_creates;

EXPORT void StartStat(void) { ++g_starts; }
/* Each wait is also written to the file PARTIAL_BRINDLE_WAITS names, so a process that has
 * ended can be asked about its last moments. */
EXPORT int WaitStatComplete(int ms) {
    ++g_waits;
    g_lastWait = ms;
    const char* path = getenv("PARTIAL_BRINDLE_WAITS");
    FILE* file = path ? fopen(path, "a") : 0;
    if (file) {
        fprintf(file, "%d\n", ms);
        fclose(file);
    }
    return 1;
}
EXPORT void* CreatePLibWrapper(void) {
    ++g_creates;
    return 0;
}
EXPORT int PartialStarts(void) { return g_starts; }
EXPORT int PartialWaits(void) { return g_waits; }
EXPORT int PartialLastWait(void) { return g_lastWait; }
EXPORT int PartialCreates(void) { return g_creates; }
