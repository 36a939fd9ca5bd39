#include "view_render/async_create_stand_in.h"

#include "view_render/key_frame_messages.h"
#include "view_render/system_cache.h"

CAsyncCreateStandIn::CAsyncCreateStandIn(QString path, FCWindowHandle target, int fitWidth, int fitHeight,
                                         int transform, QByteArray colorProfile)
    : m_path(std::move(path)),
      m_target(target),
      m_fitWidth(fitWidth),
      m_fitHeight(fitHeight),
      m_transform(transform),
      m_colorProfile(std::move(colorProfile)) {}

void CAsyncCreateStandIn::Execute() {
    if (!IsKeepRunning()) return;
    FCObjImage standIn;
    CSystemCache::ThumbnailOfFile(m_path, m_fitWidth, m_fitHeight, m_transform, m_colorProfile, standIn, true);
    // A step while it was made: nobody wants it any more.
    if (IsKeepRunning()) m_result = std::move(standIn);
}

void CAsyncCreateStandIn::OnComplete() {
    if (m_result.IsValid() && FCMessageWindow::IsWindow(m_target))
        FCMessageWindow::SendMessage(m_target, view_render::WM_STAND_IN_READY, reinterpret_cast<FCMsgParam>(this), 0);
}
