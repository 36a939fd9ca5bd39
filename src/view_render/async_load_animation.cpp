#include "view_render/async_load_animation.h"

#include "image/obj_image.h"
#include "platform/imaging/file_stream.h"
#include "platform/imaging/gif_decoder.h"

#include <algorithm>
#include <new>
#include <utility>

namespace {

// The most memory the decoded frames of one animation may take together.
constexpr std::uint64_t kMaxFramesBytes = std::uint64_t(1) << 30;

// Lays a straight-alpha BGRA32 picture over an opaque colour into a 24-bit image of its size.
bool ComposeOverCanvas(const imaging::MemoryBitmap& frame, const QColor& canvas, FCObjImage& out) {
    const imaging::Size size = frame.GetSize();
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

std::int32_t CAsyncLoadAnimation::DelayOfCentiseconds(int centiseconds) {
    if (centiseconds <= 0) return 100;
    return std::int32_t(centiseconds) * 10;  // at most 65535 cs in a file: no overflow
}

bool CAsyncLoadAnimation::DelaysForFrames(const std::vector<int>& centiseconds, int frameCount,
                                          std::vector<std::int32_t>& delays) {
    delays.clear();
    if (frameCount < 2 || centiseconds.size() != std::size_t(frameCount)) return false;
    delays.reserve(centiseconds.size());
    for (int v : centiseconds) delays.push_back(DelayOfCentiseconds(v));
    return true;
}

bool CAsyncLoadAnimation::ShouldGoOn() const { return IsKeepRunning() && FCMessageWindow::IsWindow(m_target); }

void CAsyncLoadAnimation::Execute() {
    m_frames.clear();
    if (!ShouldGoOn()) return;
    const imaging::FileStreamPtr stream = imaging::FileStream::Open(m_path);
    if (!stream) return;
    const std::shared_ptr<imaging::GifDecoder> decoder = imaging::OpenGifDecoder(imaging::FileRange::Whole(stream));
    if (!decoder) return;
    const int count = decoder->GetFrameCount();
    if (count < 2) return;
    // A frame without a control block has delay 0, as a frame that names none.
    std::vector<int> stored;
    stored.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const imaging::GifFrameInfo* info = decoder->GetFrameInfo(i);
        if (!info) break;
        stored.push_back(info->delayCentiseconds);
    }
    std::vector<std::int32_t> delays;
    if (!DelaysForFrames(stored, count, delays)) return;
    // Frames that together would pass the budget are not decoded at all: the picture is shown
    // still, as when their memory runs out halfway, without first taking that memory.
    const imaging::Size canvas = decoder->GetScreenSize();
    if (std::uint64_t(count) * imaging::AlignedStride(canvas.width, 24) * std::uint64_t(std::max(canvas.height, 0)) >
        kMaxFramesBytes)
        return;

    bool failed = false;
    const bool read = decoder->DecodeComposedFrames([&](int index, const imaging::MemoryBitmapPtr& canvas) {
        if (index != int(m_frames.size()) || index >= count) {
            failed = true;
            return false;
        }
        try {
            auto picture = std::make_shared<FCObjImage>();
            if (!ComposeOverCanvas(*canvas, m_canvas, *picture)) {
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
