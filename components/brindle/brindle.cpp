// Brindle's C exports over the event recorder and the system description.
#include <QString>

#include "brindle.h"
#include "event_recorder.h"
#include "os_version.h"

namespace {

// A null pointer becomes an empty string, which Post turns down, so SendStatUrl answers 0 for it.
std::string Utf8(const char16_t* text) {
    return text ? QString::fromUtf16(text).toStdString() : std::string();
}

}  // namespace

extern "C" {

BRINDLE_EXPORT void StartStat(void) { brindle::EventRecorder::Instance().Start(); }

BRINDLE_EXPORT int SendStatUrl(const char16_t* category, const char16_t* event) {
    return brindle::EventRecorder::Instance().Post(Utf8(category), Utf8(event)) ? 1 : 0;
}

BRINDLE_EXPORT int WaitStatComplete(int ms) { return brindle::EventRecorder::Instance().WaitIdle(ms) ? 1 : 0; }

BRINDLE_EXPORT const char16_t* GetOsVersion(void) {
    // Static because the caller receives a pointer into this QString's own buffer. Later calls
    // return the first text again, even if the environment has changed since.
    static const QString text = brindle::CurrentOsVersionText();
    return reinterpret_cast<const char16_t*>(text.utf16());
}

}  // extern "C"
