// glimmora-tool render --zoom: the viewer's zoom model and pre-rendered frames, without a window.
// The frames are made by the same tasks the viewer runs; the tool waits for them to finish.
#include <QCoreApplication>
#include <QFile>
#include <chrono>
#include <thread>

#include "decode/current_image_state.h"
#include "tool/png_writer.h"
#include "tool/quoted_text.h"
#include "tool/tool_commands.h"
#include "view_render/async_task_queue.h"
#include "view_render/current_view_picture.h"
#include "view_render/pre_render_key_frame.h"
#include "view_render/system_cache.h"
#include "view_render/view_render.h"

namespace tool {
namespace {

// Runs the event loop until the picture's queue has nothing left to do.
void WaitForFrames() {
    CAsyncTaskQueue& queue = CCurrentImageState::Instance().GetQueue();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (queue.RunningCount() + queue.PendingCount() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while ((queue.RunningCount() + queue.PendingCount() > 0) && std::chrono::steady_clock::now() < deadline);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

}  // namespace

int RenderView(const QString& input, const QString& output, int width, int height, float ratio, int atX, int atY,
               std::FILE* err) {
    CCurrentImageState& state = CCurrentImageState::Instance();
    state.Open(input);
    const ViewPicture picture = CurrentViewPicture();
    if (picture.width <= 0 || picture.height <= 0) {
        std::fprintf(err, "glimmora-tool: cannot decode %s\n", QuotedForLine(input).constData());
        return kExitUndecodable;
    }
    InstallPreRenderers([](CViewRender&) -> FCWindowHandle { return 0; });
    int rc = kExitOk;
    {
        CViewRender view(picture, width, height, nullptr);
        WaitForFrames();
        if (!view.GetPreRender() || !view.GetPreRender()->GetFrameBitmap(false)) {
            // No frame could be made: the viewer shows its load error, and the tool says so.
            std::fprintf(err, "glimmora-tool: cannot decode %s\n", QuotedForLine(input).constData());
            rc = kExitUndecodable;
        } else {
            view.ZoomTo(ratio, atX >= 0 ? atX : width / 2, atY >= 0 ? atY : height / 2);
            WaitForFrames();
            view.Render();
            if (!WritePng(view.BackBuffer().Image(), output)) {
                std::fprintf(err, "glimmora-tool: cannot write %s\n", QuotedForLine(output).constData());
                rc = kExitCannotWrite;
            }
        }
    }
    state.Close();
    CSystemCache::ReleaseInstance();
    return rc;
}

}  // namespace tool
