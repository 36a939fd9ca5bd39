#pragma once
// Upper bounds for the waits of tests that drive other processes. Every wait polls and ends as
// soon as its condition holds, so a bound costs nothing when things go well; the bounds are
// generous for a loaded machine: a first start while the font cache is still being built, the
// sanitizer build, many test programs at once. A wait must never be a fixed sleep.

// A program the test starts: until it is running, shows its first window or ends by itself;
// also the private X server coming up.
inline constexpr int kProgramWaitMs = 120000;
// What the running viewer does after being asked: a new caption, a picture on screen.
inline constexpr int kReactionWaitMs = 60000;
// One request to a helper program (xdotool, import), or one answer over the viewer's socket.
inline constexpr int kRequestWaitMs = 30000;
