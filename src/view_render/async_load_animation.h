#pragma once
// Decodes every frame of an animated picture (GIF or WebP) on a worker, each one fully composed
// and laid over the canvas colour, and hands them with their delays to the animation
// pre-renderer's window.
#include "view_render/async_task.h"
#include "view_render/message_window.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class FCObjImage;

// One picture of an animation and how long it stays on screen.
struct AnimationFrame {
    std::shared_ptr<FCObjImage> picture;
    std::int32_t delay = 0;  // milliseconds
};
using AnimationFrames = std::deque<AnimationFrame>;

class CAsyncLoadAnimation : public CAsyncTask {
public:
    // To the target window, wParam = this task: the frames are ready to be taken.
    static constexpr std::uint32_t MSG_FRAMES_LOADED = 0x81FB;

    // `canvas` is read here, on the window thread, not by the worker.
    CAsyncLoadAnimation(FCWindowHandle target, QString path, QColor canvas);
    ~CAsyncLoadAnimation() override;

    void Execute() override;
    // Hands the frames to the target if it still exists; either way the task lets them go,
    // so a result nobody takes is freed with the task.
    void OnComplete() override;

    // Filled by Execute: all frames or none (none when together they would take more than
    // 1 GiB; the picture is then shown still).
    const AnimationFrames& Frames() const { return m_frames; }

    // The time on screen of a stored delay in milliseconds; 0 (a frame that names none)
    // stands for 100 ms.
    static std::int32_t DelayOfStored(int milliseconds);
    // The frame delays, or false when the stored ones cannot belong to `frameCount` frames
    // (then the picture is shown still).
    static bool DelaysForFrames(const std::vector<int>& storedMilliseconds, int frameCount,
                                std::vector<std::int32_t>& delays);

private:
    bool ShouldGoOn() const;

    FCWindowHandle m_target;
    QString m_path;
    AnimationFrames m_frames;
    QColor m_canvas;
};
