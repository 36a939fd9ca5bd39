#pragma once
// Plays an animated picture (GIF or WebP): the first frame at once, every frame decoded in the
// background by one task on the picture's queue, then one frame per tick of a timer on the
// pre-renderer's own message window, looping forever. The view scales the current frame while
// drawing.
#include "platform/imaging/bitmap_source.h"
#include "view_render/async_load_animation.h"
#include "view_render/message_window.h"
#include "view_render/pre_render.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class CAsyncTaskQueue;
class CViewRender;

// What an animation starts from.
struct AnimationSource {
    // The picture's first frame at full size, not colour managed.
    imaging::BitmapSourcePtr first_frame;
    // The file all frames are read from.
    QString path;
    // Where the frames are decoded; null: nothing loads them and the first frame stays.
    CAsyncTaskQueue* queue = nullptr;
    // Lets the neighbours' preloading begin once the frames have been asked for.
    std::function<void()> start_preload;
};

class CPreRenderAnimation : public CPreRender, public FCMessageWindow {
public:
    static constexpr std::uint32_t MSG_FRAMES_LOADED = CAsyncLoadAnimation::MSG_FRAMES_LOADED;
    // The timer message of a window, wParam = the timer id.
    static constexpr std::uint32_t MSG_TIMER = 0x0113;
    static constexpr FCMsgParam TIMER_ID = 100;
    // Delays up to this many milliseconds start with the short interval below.
    static constexpr std::int32_t SHORT_DELAY_LIMIT = 30;
    static constexpr std::int32_t SHORT_INTERVAL = 10;

    // Starts from the current picture (its decoded first frame, its path, its queue) and lets
    // the thumbnail-cache queue begin.
    explicit CPreRenderAnimation(CViewRender* view);
    CPreRenderAnimation(CViewRender* view, const AnimationSource& source);
    // Ends the timer with the window, stops the loading task and releases every frame.
    ~CPreRenderAnimation() override;

    // The frame shown now, or null without frames; there is no other quality to wait for.
    const FCObjImage* GetFrameBitmap(bool completeOnly) override;
    // The frame shown now, stretched over the rectangle; nothing without frames.
    void Draw(QPainter& target, int left, int top, int right, int bottom) override;
    FCMsgResult OnMessage(std::uint32_t message, FCMsgParam wParam, FCMsgParam lParam) override;

    // The front frame is the one shown now.
    const AnimationFrames& Frames() const { return m_frames; }
    // Period of the running timer in milliseconds; 0 when none runs.
    int TimerPeriod() const;
    // The task that decodes the frames, while anybody holds it.
    std::weak_ptr<CAsyncTask> LoadTask() const { return m_loadTask; }

    // The first timer period for a front frame's delay.
    static std::int32_t FirstInterval(std::int32_t delay) {
        return delay <= SHORT_DELAY_LIMIT ? SHORT_INTERVAL : delay;
    }

private:
    class FrameTimer;

    void OnFramesLoaded(const CAsyncLoadAnimation& task);
    void Tick();
    void SetTimer(int milliseconds);

    CViewRender* m_view;
    AnimationFrames m_frames;
    std::unique_ptr<FrameTimer> m_timer;
    std::weak_ptr<CAsyncTask> m_loadTask;
};
