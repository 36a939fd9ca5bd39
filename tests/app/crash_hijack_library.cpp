// A library that claims SIGSEGV for itself the moment it is loaded, as some runtimes and
// plugins do. Its handler ends the process with exit code 77, so a test can tell whose handler
// ran.
#include <csignal>

#include <unistd.h>

namespace {

void Claimed(int) { ::_exit(77); }

[[gnu::constructor]] void ClaimSegv() {
    struct sigaction action {};
    action.sa_handler = Claimed;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGSEGV, &action, nullptr);
}

}  // namespace

extern "C" int glimmora_test_hijack_present() { return 1; }
