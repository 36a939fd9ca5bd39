#pragma once
// The operating system asking the program to end: SIGTERM (a session that ends, a service
// manager, kill), SIGHUP (its terminal closed) and SIGINT (Ctrl+C). The handler only wakes the
// window thread, which then runs the program's orderly way out, so settings are saved as when
// the user closes the window.
#include <functional>

namespace platform {

// Calls `onRequest` on the calling (window) thread, once, the first time one of the signals
// arrives; a second signal after that ends the process as it would have without this. Needs a
// Qt application object and its event loop. A later call replaces the request handler.
void WatchTerminationSignals(std::function<void()> onRequest);

// Gives the signals their default handling back (the exit sequence, after the windows are gone).
void StopWatchingTerminationSignals();

}  // namespace platform
