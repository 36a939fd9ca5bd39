#pragma once
// The enhancement chosen on the toolbar (CAppConfig::current_effect: 0 none, 1 brighter,
// 2 colourful, 3 sharper) applied to the frames the viewer builds for display.
#include "image/image_effect.h"

#include <atomic>
#include <cstdint>

class FCObjImage;
namespace imaging {
class MemoryBitmap;
}

namespace view_effect {

// Progress of an effect run by a rendering task: keeps it going while the task's running flag
// is non-zero; the percent itself is not used. The flag must outlive the observer.
class CEffectProgress : public FCProgressObserver {
public:
    explicit CEffectProgress(const std::atomic<std::int32_t>* running) : m_running(running) {}
    bool ReportProgress(int percent) override;

private:
    const std::atomic<std::int32_t>* m_running;
};

// The enhancement's number as the toolbar set it.
int CurrentEffect();

// Runs the current enhancement over `image` (24 or 32 bpp; others are left alone) in place,
// with fresh effect objects; returns when it is done. Brighter and colourful split a large
// frame into bands of rows worked on by the calling thread and the imaging helpers, one effect
// object each. With `running` each band stops after the row during which the flag was cleared;
// without it the run cannot be cancelled. Nothing happens when no enhancement is chosen or the
// effect cannot be had.
void ApplyCurrentEffect(FCObjImage& image, const std::atomic<std::int32_t>* running = nullptr);
// The same with the enhancement given by its number (1-3) instead of the current one; other
// numbers do nothing.
void ApplyEffect(int effect, FCObjImage& image, const std::atomic<std::int32_t>* running = nullptr);

// The same for a packed 32-bit bitmap (the full-size picture the zoom frames are made from),
// worked on in its own memory without a copy. The bitmap is left untouched when its rows are
// not packed 4 x width bytes, or its memory is missing or not exactly those rows.
void ApplyCurrentEffectInPlace(imaging::MemoryBitmap& bitmap, const std::atomic<std::int32_t>* running);

}  // namespace view_effect
