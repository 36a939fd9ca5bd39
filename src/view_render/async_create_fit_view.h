#pragma once
// Scales a large picture to its fit size on a worker: the shared thumbnail first (fast when it
// was prepared), the decoded picture itself when the thumbnail path does not apply.
#include "decode/image_loader.h"
#include "image/obj_image.h"
#include "view_render/async_task.h"

#include <QByteArray>
#include <QString>

class CAsyncCreateFitView : public CAsyncTask {
public:
    // `pass` 0 tries the usual thumbnail size first; pass 1 is the refinement at the fit size.
    // `colorProfile` is the picture's own profile when embedded profiles are ignored (the
    // thumbnail's sRGB is turned back into it), else empty.
    CAsyncCreateFitView(CWICImageLoaderPtr picture, QString path, FCWindowHandle target, int fitWidth, int fitHeight,
                        int pass, bool inMemorySource, int transform, QByteArray colorProfile);

    void Execute() override;
    // Hands the task to the target window (WM_FIT_BITMAP_READY) when that window still exists;
    // otherwise the result simply goes with the task.
    void OnComplete() override;

    int GetPass() const { return m_pass; }
    bool NeedsRefinement() const { return m_needsRefinement; }
    bool HasResult() const { return m_result.IsValid(); }
    // Gives up the result bitmap (empty afterwards).
    FCObjImage TakeResult() { return std::move(m_result); }

private:
    CWICImageLoaderPtr m_picture;
    QString m_path;
    FCWindowHandle m_target;
    int m_fitWidth;
    int m_fitHeight;
    int m_pass;
    bool m_inMemorySource;
    int m_transform;
    QByteArray m_colorProfile;
    FCObjImage m_result;
    bool m_needsRefinement = false;
};
