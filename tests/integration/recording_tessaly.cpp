// A stand-in for the association component that notes every call, one line each, in the file
// TESSALY_RECORD names. IsAssociationOK answers TESSALY_ANSWER (default 1) and, while the file
// TESSALY_HOLD names exists, waits first, so a test can look at the world during a check.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <sys/stat.h>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

void Note(const std::string& line) {
    const char* file = std::getenv("TESSALY_RECORD");
    if (!file) return;
    if (FILE* f = std::fopen(file, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

std::string Narrow(const char16_t* text) {
    std::string out;
    for (; text && *text; ++text) out += *text < 0x80 ? char(*text) : '?';
    return out;
}

}  // namespace

EXPORT void SetAssociation(const char16_t* record) { Note("SetAssociation " + Narrow(record)); }
EXPORT void SetDefaultImageViewer(int value) { Note("SetDefaultImageViewer " + std::to_string(value)); }
EXPORT void UnInstall(int value) { Note("UnInstall " + std::to_string(unsigned(value))); }
EXPORT int IsAssociationOK() {
    Note("IsAssociationOK");
    struct stat st;
    for (const char* hold = std::getenv("TESSALY_HOLD"); hold && ::stat(hold, &st) == 0;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const char* answer = std::getenv("TESSALY_ANSWER");
    return answer ? std::atoi(answer) : 1;
}
