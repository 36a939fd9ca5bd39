#pragma once
// Connects the frame builders to the enhancement effects: fit frames, key frames and
// thumbnails through decode::FinishFrame, zoom frames through the zoom context. Called once by
// whoever builds the viewer (the main window, the headless tool) before any frame is made.
namespace view_render {

void InstallEnhancementHooks();

}  // namespace view_render
