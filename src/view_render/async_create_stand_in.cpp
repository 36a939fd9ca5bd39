#include "view_render/async_create_stand_in.h"

#include "view_render/key_frame_messages.h"
#include "view_render/system_cache.h"

#include "platform/imaging/flip_rotator.h"
#include "platform/imaging/jpeg_decoder.h"

#include <algorithm>

CAsyncCreateStandIn::CAsyncCreateStandIn(QString path, CWICImageLoaderPtr picture, FCWindowHandle target,
                                         int fitWidth, int fitHeight, int transform, QByteArray colorProfile)
    : m_path(std::move(path)),
      m_picture(std::move(picture)),
      m_target(target),
      m_fitWidth(fitWidth),
      m_fitHeight(fitHeight),
      m_transform(transform),
      m_colorProfile(std::move(colorProfile)) {}

void CAsyncCreateStandIn::Execute() {
    if (!IsKeepRunning()) return;
    FCObjImage standIn;
    // What the thumbnail cache holds costs nothing; a progressive file's first scans come long
    // before its whole decode and are better than any embedded thumbnail; the rest as for any JPEG.
    CSystemCache::ThumbnailOfFile(m_path, m_fitWidth, m_fitHeight, m_transform, m_colorProfile, standIn, false);
    if (!standIn.IsValid() && !FromFirstScans(standIn))
        CSystemCache::ThumbnailOfFile(m_path, m_fitWidth, m_fitHeight, m_transform, m_colorProfile, standIn, true);
    // A step while it was made: nobody wants it any more.
    if (IsKeepRunning()) m_result = std::move(standIn);
}

bool CAsyncCreateStandIn::FromFirstScans(FCObjImage& out) const {
    if (!m_picture || !m_picture->decoder()) return false;
    // A quarter of the fit on each side is enough for a moment: for a large photo that is its
    // 1/8 scale, where the first scan's one value per block is all there is to show anyway.
    const bool quarter = m_transform & imaging::kTransformRotate90;
    const int w = std::max(1, (quarter ? m_fitHeight : m_fitWidth) / 4);
    const int h = std::max(1, (quarter ? m_fitWidth : m_fitHeight) / 4);
    const imaging::MemoryBitmapPtr scans = imaging::DecodeProgressiveJpegFirstScans(m_picture->decoder(), w, h);
    return scans && IsKeepRunning() &&
           m_picture->RenderLikeToBitmap(scans, imaging::InterpolationMode::Linear, m_fitWidth, m_fitHeight, out);
}

void CAsyncCreateStandIn::OnComplete() {
    if (m_result.IsValid() && FCMessageWindow::IsWindow(m_target))
        FCMessageWindow::SendMessage(m_target, view_render::WM_STAND_IN_READY, reinterpret_cast<FCMsgParam>(this), 0);
}
