#pragma once
// Whether translucent window edges (soft shadows) show as such: on X11 only while a compositing
// manager runs; without one they would show black.
namespace skin {

bool CompositingAvailable();

}  // namespace skin
