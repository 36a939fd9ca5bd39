#include "view_render/async_create_fit_view.h"

#include "decode/picture_type.h"
#include "platform/shell/thumbnail_cache.h"
#include "view_render/key_frame_messages.h"

#include "view_render/thread_pool.h"

#include <algorithm>

namespace {

// The shared cache's copy is written by another worker while the fit bitmap goes to the view.
void DeferToPool(std::function<void()> work) { view_render::ThreadPool::Instance().Submit(std::move(work)); }

}  // namespace

CAsyncCreateFitView::CAsyncCreateFitView(CWICImageLoaderPtr picture, QString path, FCWindowHandle target,
                                         int fitWidth, int fitHeight, int pass, bool inMemorySource, int transform,
                                         QByteArray colorProfile)
    : m_picture(std::move(picture)),
      m_path(std::move(path)),
      m_target(target),
      m_fitWidth(fitWidth),
      m_fitHeight(fitHeight),
      m_pass(pass),
      m_inMemorySource(inMemorySource),
      m_transform(transform),
      m_colorProfile(std::move(colorProfile)) {}

void CAsyncCreateFitView::Execute() {
    const int fitLong = std::max(m_fitWidth, m_fitHeight);
    if (!m_inMemorySource && decode::IsStandardPictureType(GetPictureType(m_path))) {
        platform::ThumbnailCache& cache = platform::ThumbnailCache::Instance();
        platform::ShellThumbnail thumb;
        // A thumbnail that has to be made now is made at the fit size when that is larger: the
        // decode costs the same, and no refinement has to decode the picture a second time.
        if (m_pass == 0 &&
            cache.GetThumbnail(m_path, platform::kThumbnailExtractSize, platform::ThumbnailMode::Extract, thumb,
                               fitLong, DeferToPool) &&
            decode::ThumbnailToBitmap(thumb.image, m_fitWidth, m_fitHeight, m_result, m_transform, m_colorProfile)) {
            const int thumbLong = std::max(thumb.image.width(), thumb.image.height());
            m_needsRefinement = fitLong > view_render::kRefineAboveFitSide && thumbLong < fitLong;
            return;
        }
        if (!IsKeepRunning()) return;
        if (cache.GetThumbnail(m_path, fitLong, platform::ThumbnailMode::ScaledExtract, thumb, 0, DeferToPool) &&
            decode::ThumbnailToBitmap(thumb.image, m_fitWidth, m_fitHeight, m_result, m_transform, m_colorProfile)) {
            m_needsRefinement = false;
            return;
        }
    }
    if (!IsKeepRunning()) return;
    if (m_picture) m_picture->RenderToBitmap(m_fitWidth, m_fitHeight, m_result);
    m_needsRefinement = false;
}

void CAsyncCreateFitView::OnComplete() {
    if (FCMessageWindow::IsWindow(m_target))
        FCMessageWindow::SendMessage(m_target, view_render::WM_FIT_BITMAP_READY, reinterpret_cast<FCMsgParam>(this), 0);
}
