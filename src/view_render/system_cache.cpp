/*
 * Queues background tasks that fill the shared thumbnail cache for the pictures around the current
 * one, and looks up fit-size bitmaps from that same cache. SetCurrent replaces the pending tasks
 * at each move, but none run until Start has been called. OnBeforeRun records each thumbnail task
 * as it starts, which is what lets AttachWaiter find one already working on the current picture
 * and have its window told at completion. TryThumbnail takes its input from the current picture's
 * state, while ThumbnailOfFile works from its arguments alone.
 */
#include "view_render/system_cache.h"

#include "app_config.h"
#include "decode/current_image_state.h"
#include "decode/picture_type.h"
#include "platform/imaging/scaler.h"
#include "platform/shell/thumbnail_cache.h"
#include "view_render/key_frame_messages.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {
std::unique_ptr<CSystemCache> g_instance;
}

CAsyncCreateSystemCache::CAsyncCreateSystemCache(QString path) : m_path(std::move(path)) {}

void CAsyncCreateSystemCache::Execute() {
    platform::ShellThumbnail thumb;
    platform::ThumbnailCache::Instance().GetThumbnail(m_path, platform::kThumbnailExtractSize,
                                                      platform::ThumbnailMode::Extract, thumb);
}

void CAsyncCreateSystemCache::OnComplete() {
    // Read only now, so a window attached while Execute was still running is told as well.
    const FCWindowHandle target = GetTargetWindow();
    if (target && FCMessageWindow::IsWindow(target))
        FCMessageWindow::SendMessage(target, view_render::WM_SYSTEM_THUMBNAIL_MADE, 0, 0);
}

CSystemCache& CSystemCache::Instance() {
    if (!g_instance) g_instance = std::make_unique<CSystemCache>();
    return *g_instance;
}

// References from Instance dangle after this; a later Instance call makes a new cache that is not
// started and remembers no names.
void CSystemCache::ReleaseInstance() { g_instance.reset(); }

CSystemCache::CSystemCache() = default;
CSystemCache::~CSystemCache() = default;

unsigned CSystemCache::GetMaxRunning() { return CAppConfig::Instance().preload_enable && m_started ? 1u : 0u; }

void CSystemCache::OnBeforeRun(const CAsyncTaskPtr& task) {
    auto thumbnailTask = std::dynamic_pointer_cast<CAsyncCreateSystemCache>(task);
    if (!thumbnailTask) return;
    // Marked when the task starts, not when it is queued, so a neighbour dropped by ClearPending
    // before its turn can be queued again.
    m_doneNames.insert(QFileInfo(thumbnailTask->GetPath()).fileName());
    std::erase_if(m_started_tasks, [](const auto& weak) { return weak.expired(); });
    // Held weakly, so this list keeps no finished task alive.
    m_started_tasks.push_back(thumbnailTask);
    if (m_runObserver) m_runObserver(thumbnailTask->GetPath());
}

void CSystemCache::Start() {
    if (m_started) return;
    m_started = true;
    // Tasks added earlier were held back by a limit of 0 and need this push.
    RunPending();
}

void CSystemCache::SetCurrent(const QString& folder, int index, const std::deque<QString>& names) {
    ClearPending();
    if (folder != m_folder) {
        // A direction set just before moving into another folder is lost here, so both sides are
        // queued there.
        m_direction = kNone;
        m_doneNames.clear();
        m_folder = folder;
    }
    static const int kAhead[] = {1, 2, 3};
    static const int kBehind[] = {-1, -2, -3};
    // At index 0 this gives 1, 2 and 3, as -1 falls outside the list; going forward from index 5
    // gives 6, 7 and 8.
    static const int kBoth[] = {1, -1, 2, 3};
    const int* offsets = kBoth;
    int count = 4;
    if (m_direction == kForward) {
        offsets = kAhead;
        count = 3;
    } else if (m_direction == kBackward) {
        offsets = kBehind;
        count = 3;
    }
    for (int k = 0; k < count; ++k) {
        const long long i = (long long)index + offsets[k];
        if (i < 0 || i >= (long long)names.size()) continue;
        const QString& name = names[std::size_t(i)];
        if (!decode::IsStandardPictureType(GetPictureType(name))) continue;
        if (m_doneNames.count(name)) continue;
        AddTask(new CAsyncCreateSystemCache(QDir::cleanPath(folder + u'/' + name)));
    }
}

bool CSystemCache::TryThumbnail(int fitWidth, int fitHeight, FCObjImage& out, bool makeStandIn) {
    if (fitWidth <= 0 || fitHeight <= 0) return false;
    CCurrentImageState& state = CCurrentImageState::Instance();
    if (state.IsInMemory()) {
        // The replacement pixels are a finished frame already: only scaled, never finished twice.
        const imaging::MemoryBitmapPtr& source = state.GetInMemorySource();
        if (!source) return false;
        FCObjImage image;
        if (!FCObjImage::FromWicSource(decode::ScaleToBgra(source, fitWidth, fitHeight, imaging::InterpolationMode::Fant),
                                       image, imaging::PixelFormat::PBGRA32))
            return false;
        out = std::move(image);
        // A source narrower than the fit width still fills `out` but counts as provisional: 800
        // pixels stretched to 1000 returns false.
        return source->GetSize().width >= fitWidth;
    }
    const CWICImageLoaderPtr& picture = state.GetPicture();
    const int transform = picture ? picture->GetTransform() : 0;
    const QByteArray profile =
        picture && CAppConfig::Instance().ignore_embedded_icc ? picture->color_context() : QByteArray();
    return ThumbnailOfFile(state.GetPath(), fitWidth, fitHeight, transform, profile, out, makeStandIn);
}

bool CSystemCache::ThumbnailOfFile(const QString& path, int fitWidth, int fitHeight, int transform,
                                   const QByteArray& colorProfile, FCObjImage& out, bool makeStandIn) {
    if (fitWidth <= 0 || fitHeight <= 0) return false;
    if (!decode::IsStandardPictureType(GetPictureType(path))) return false;
    platform::ShellThumbnail thumb;
    // The cache is asked by the longer side: a 1200 by 800 fit asks for 1200.
    if (!platform::ThumbnailCache::Instance().GetThumbnail(path, std::max(fitWidth, fitHeight),
                                                           makeStandIn ? platform::ThumbnailMode::CacheLookup
                                                                       : platform::ThumbnailMode::CacheOnly,
                                                           thumb))
        return false;
    if (!decode::ThumbnailToBitmap(thumb.image, fitWidth, fitHeight, out, transform, colorProfile)) return false;
    // `out` is already filled here, so a caller can show a low-quality picture despite the false.
    return !thumb.lowQuality;
}

bool CSystemCache::AttachWaiter(FCWindowHandle window) {
    const QString& path = CCurrentImageState::Instance().GetPath();
    if (path.isEmpty()) return false;
    std::erase_if(m_started_tasks, [](const auto& weak) { return weak.expired(); });
    for (const auto& weak : m_started_tasks) {
        std::shared_ptr<CAsyncCreateSystemCache> task = weak.lock();
        // The paths must match exactly, and the task's went through QDir::cleanPath.
        if (task && task->HasWork() && task->GetPath() == path) {
            // A task has one target, so a later window replaces an earlier one.
            task->SetTargetWindow(window);
            return true;
        }
    }
    return false;
}
