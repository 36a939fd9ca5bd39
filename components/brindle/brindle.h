/* Brindle: the viewer's usage statistics, its quick-indexes wrapper object and the system
 * description. Plain C, loaded on demand by the viewer ("Brindle.dll", here libBrindle.so in the
 * program folder or the folder above it).
 *
 * Events are recorded in the data folder's "usage_events.log" (one line per event: UTC time
 * stamp, category, event, separated by tabs), written on a worker thread; the file is kept below
 * BRINDLE_EVENT_LOG_LIMIT bytes by moving it to "usage_events.log.1" when full. Nothing is sent
 * anywhere. */
#ifndef BRINDLE_H
#define BRINDLE_H

#include <uchar.h>

#if defined(__GNUC__)
#define BRINDLE_EXPORT __attribute__((visibility("default")))
#else
#define BRINDLE_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The size the event file never grows beyond (the rotated copy holds the events before). */
#define BRINDLE_EVENT_LOG_LIMIT (256 * 1024)

/* Starts the recorder (its worker thread). Any thread; further calls do nothing. */
BRINDLE_EXPORT void StartStat(void);

/* Queues one event; both texts NUL-terminated UTF-16, copied before the call returns. Control
 * characters and '%' are written as %XX so an event is always one line. Returns non-zero when the
 * event was queued, 0 for a null or empty text. Never blocks on the file; starts the recorder
 * when StartStat was not called. Any thread. */
BRINDLE_EXPORT int SendStatUrl(const char16_t* category, const char16_t* event);

/* Waits until every event queued so far is in the file, at most `ms` milliseconds (0 or less:
 * does not wait). Returns non-zero when nothing is pending any more. Any thread. */
BRINDLE_EXPORT int WaitStatComplete(int ms);

/* The wrapper object. Its first and only public member points at a table of functions in slot
 * order; every function takes the object itself first. The caller calls slot 1 (Release) once
 * and never touches the object again. Slots 4 and 5 keep the quick-indexes flag in the data
 * folder's "brindle.ini" (section "wrapper", key "quick_indexes"; 1 when never set). Window
 * thread (one caller at a time). */
typedef struct BrindleWrapper BrindleWrapper;
typedef struct BrindleWrapperSlots {
    /* slot 0: (flags, product name as NUL-terminated UTF-8, reserved) -> non-zero when accepted. */
    int (*Initialise)(BrindleWrapper* self, int flags, const char* product, int reserved);
    /* slot 1: frees the object. */
    void (*Release)(BrindleWrapper* self);
    /* slot 2: the product name given to slot 0 ("" before), owned by the object. */
    const char* (*ProductName)(BrindleWrapper* self);
    /* slot 3: the flags given to slot 0, -1 before. */
    int (*Flags)(BrindleWrapper* self);
    /* slot 4: stores the quick-indexes flag (0 off, anything else on: stored as 1). */
    void (*SetQuickIndexes)(BrindleWrapper* self, int on);
    /* slot 5: the stored quick-indexes flag, 1 or 0 (1 when none is stored or it cannot be read). */
    int (*QuickIndexes)(BrindleWrapper* self);
} BrindleWrapperSlots;
struct BrindleWrapper {
    const BrindleWrapperSlots* table;
};

/* A new wrapper object (never null unless memory runs out), freed by its slot 1. */
BRINDLE_EXPORT BrindleWrapper* CreatePLibWrapper(void);

/* A text describing the system, NUL-terminated UTF-16, owned by the library and valid until the
 * process ends: "<distribution>; Linux <kernel release> <machine>; <desktop>", e.g.
 * "Debian GNU/Linux 12 (bookworm); Linux 6.1.0-18-amd64 x86_64; GNOME". The distribution comes
 * from /etc/os-release (PRETTY_NAME, else NAME and VERSION_ID, else "Linux"), the desktop from
 * XDG_CURRENT_DESKTOP ("unknown desktop" when unset). Built on the first call. Any thread. */
BRINDLE_EXPORT const char16_t* GetOsVersion(void);

#ifdef __cplusplus
}
#endif

#endif
