#include "view_render/async_load_animation.h"

#include "image/obj_image.h"
#include "platform/imaging/animated_frame_source.h"
#include "platform/imaging/file_stream.h"

#include <algorithm>
#include <new>
#include <utility>

namespace {

// Lays a straight-alpha BGRA32 picture over an opaque colour into a 24-bit image of its size.
bool ComposeOverCanvas(const imaging::ComposedFrame& frame, const QColor& canvas, FCObjImage& out) {
    const imaging::Size size = frame.size;
    if (!out.Allocate(size.width, -size.height, 24)) return false;
    const int bb = canvas.blue(), bg = canvas.green(), br = canvas.red();
    for (int y = 0; y < size.height; ++y) {
        const std::uint8_t* s = frame.Row(y);
        std::uint8_t* d = out.GetBits(y);
        for (int x = 0; x < size.width; ++x, s += 4, d += 3) {
            const int a = s[3];
            if (a == 255) {
                d[0] = s[0], d[1] = s[1], d[2] = s[2];
            } else if (a == 0) {
                d[0] = std::uint8_t(bb), d[1] = std::uint8_t(bg), d[2] = std::uint8_t(br);
            } else {
                const int na = 255 - a;
                d[0] = std::uint8_t((s[0] * a + bb * na + 127) / 255);
                d[1] = std::uint8_t((s[1] * a + bg * na + 127) / 255);
                d[2] = std::uint8_t((s[2] * a + br * na + 127) / 255);
            }
        }
    }
    return true;
}

}  // namespace

CAsyncLoadAnimation::CAsyncLoadAnimation(FCWindowHandle target, QString path, QColor canvas)
    : m_target(target), m_path(std::move(path)), m_canvas(canvas.toRgb()) {}

CAsyncLoadAnimation::~CAsyncLoadAnimation() = default;

std::int32_t CAsyncLoadAnimation::DelayOfStored(int milliseconds) {
    return milliseconds <= 0 ? 100 : std::int32_t(milliseconds);
}

bool CAsyncLoadAnimation::DelaysForFrames(const std::vector<int>& storedMilliseconds, int frameCount,
                                          std::vector<std::int32_t>& delays) {
    delays.clear();
    if (frameCount < 2 || storedMilliseconds.size() != std::size_t(frameCount)) return false;
    delays.reserve(storedMilliseconds.size());
    for (int v : storedMilliseconds) delays.push_back(DelayOfStored(v));
    return true;
}


bool CAsyncLoadAnimation::ShouldGoOn() const { return IsKeepRunning() && FCMessageWindow::IsWindow(m_target); }

void CAsyncLoadAnimation::Execute() {
    m_frames.clear();
    if (!ShouldGoOn()) return;
    const imaging::FileStreamPtr stream = imaging::FileStream::Open(m_path);
    if (!stream) return;
    const imaging::AnimatedFrameSourcePtr source = imaging::OpenAnimatedFrames(imaging::FileRange::Whole(stream));
    if (!source) return;
    const int count = source->GetFrameCount();
    std::vector<std::int32_t> delays;
    if (!DelaysForFrames(source->GetStoredDelays(), count, delays)) return;
    // Frames that together would pass the budget are not decoded at all: the picture is shown
    // still, as when their memory runs out halfway, without first taking that memory.
    if (!imaging::AnimationFramesFit(count, source->GetCanvasSize())) return;

    bool failed = false;
    const bool read = source->DecodeComposedFrames([&](int index, const imaging::ComposedFrame& frame) {
        if (index != int(m_frames.size()) || index >= count) {
            failed = true;
            return false;
        }
        try {
            auto picture = std::make_shared<FCObjImage>();
            if (!ComposeOverCanvas(frame, m_canvas, *picture)) {
                failed = true;  // out of memory: better still than half an animation
                return false;
            }
            m_frames.push_back({std::move(picture), delays[std::size_t(index)]});
        } catch (const std::bad_alloc&) {
            failed = true;
            return false;
        }
        // The window is gone (or the work was cancelled): nobody will show the rest.
        return ShouldGoOn();
    });
    // All frames or none: a partial list would not match its delays.
    if (!read || failed || int(m_frames.size()) != count || !ShouldGoOn()) m_frames.clear();
}

void CAsyncLoadAnimation::OnComplete() {
    if (FCMessageWindow::IsWindow(m_target))
        FCMessageWindow::SendMessage(m_target, MSG_FRAMES_LOADED, reinterpret_cast<FCMsgParam>(this), 0);
    // The receiver has taken its own references by now.
    m_frames.clear();
}
