#pragma once
// Timing trace for benchmarks. When GLIMMORA_TRACE names a file at start, lines of
// "<ms since the program started> <event>" are appended to it: the picture shown, its first
// painted frame, its complete fit frame, and every gap of more than 50 ms (GLIMMORA_TRACE_STALL_MS)
// in a 10 ms heartbeat (GLIMMORA_TRACE_BEAT_MS, 1 to 10) of the window thread. Without the variable nothing is written and each call is one test.
#include <QString>

namespace glimmora_trace {

bool Enabled();
// A free-form event line.
void Event(const QString& text);
// The main window starts opening a picture (from the command line, a hand-over, a step...).
void Opening(const QString& path);
// The image view has shown another picture (or an error or the welcome screen).
void PictureShown(const QString& path);
// The image view painted the picture; `hasFrame` when a frame of it was drawn, `complete` when
// that frame was the final fit-quality one.
void FramePainted(bool hasFrame, bool complete);

}  // namespace glimmora_trace
