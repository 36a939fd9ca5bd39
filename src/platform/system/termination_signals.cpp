/*
 * Carries a termination signal from the handler to the window thread through a socket pair: the
 * handler writes one byte, and a notifier in the event loop drains the socket and runs the stored
 * request. Setup opens the sockets and notifier before installing the handler, so an early signal
 * already has somewhere to write. Teardown goes in reverse: default actions first, then the
 * notifier, then the descriptors it watches.
 */
#include "platform/system/termination_signals.h"

#include <QSocketNotifier>

#include <csignal>
#include <memory>

#include <sys/socket.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

int g_wakeFds[2] = {-1, -1};  // [0] read by the window thread, [1] written by the handler
std::function<void()> g_onRequest;
std::unique_ptr<QSocketNotifier> g_notifier;

void RestoreDefaults() {
    for (int s : kSignals) std::signal(s, SIG_DFL);
}

// Async-signal-safe: one byte into the socket; the next signal gets the default action.
extern "C" void OnTerminationSignal(int signalNumber) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (int s : kSignals) sigaction(s, &fallback, nullptr);
    const char byte = char(signalNumber);
    if (g_wakeFds[1] >= 0) (void)!::write(g_wakeFds[1], &byte, 1);
}

}  // namespace

void WatchTerminationSignals(std::function<void()> onRequest) {
    g_onRequest = std::move(onRequest);
    // A later call finds the pair open and keeps it. Non-blocking ends matter twice: the handler
    // cannot hang in write, and the drain loop stops once the socket is empty.
    if (g_wakeFds[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_wakeFds) != 0) {
        g_wakeFds[0] = g_wakeFds[1] = -1;
        return;  // no way to wake the window thread: keep the default handling
    }
    if (!g_notifier) {
        g_notifier = std::make_unique<QSocketNotifier>(g_wakeFds[0], QSocketNotifier::Read);
        QObject::connect(g_notifier.get(), &QSocketNotifier::activated, [] {
            char bytes[16];
            while (::read(g_wakeFds[0], bytes, sizeof bytes) > 0) {
            }
            // The request is emptied before it is called, so further bytes cannot run it again.
            if (auto request = std::exchange(g_onRequest, nullptr)) request();
        });
    }
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : kSignals) sigaction(s, &action, nullptr);
}

void StopWatchingTerminationSignals() {
    RestoreDefaults();
    g_notifier.reset();
    g_onRequest = nullptr;
    for (int& fd : g_wakeFds) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

}  // namespace platform
