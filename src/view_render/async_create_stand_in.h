#pragma once
// Makes the cheap stand-in of a large picture on a worker (a smaller cached thumbnail, the first
// scans of a progressive JPEG, a JPEG's embedded or reduced-decode thumbnail), so that the window
// thread never waits for it while the fit frame is being made.
#include "decode/image_loader.h"
#include "image/obj_image.h"
#include "view_render/async_task.h"

#include <QByteArray>
#include <QString>

class CAsyncCreateStandIn : public CAsyncTask {
public:
    // `transform` and `colorProfile` as for the fit frame, taken on the window thread; `picture`
    // (may be null) is the opened picture, only read.
    CAsyncCreateStandIn(QString path, CWICImageLoaderPtr picture, FCWindowHandle target, int fitWidth, int fitHeight,
                        int transform, QByteArray colorProfile);

    // Any thread: reads only the file and the thumbnail cache. Does nothing once cancelled.
    void Execute() override;
    // Hands the task to the target window (WM_STAND_IN_READY) when that window still exists;
    // otherwise the result simply goes with the task.
    void OnComplete() override;

    bool HasResult() const { return m_result.IsValid(); }
    // Gives up the result bitmap (empty afterwards).
    FCObjImage TakeResult() { return std::move(m_result); }

private:
    // The picture of a progressive JPEG's first scans, made like the fit frame; false for any
    // other file.
    bool FromFirstScans(FCObjImage& out) const;

    QString m_path;
    CWICImageLoaderPtr m_picture;
    FCWindowHandle m_target;
    int m_fitWidth;
    int m_fitHeight;
    int m_transform;
    QByteArray m_colorProfile;
    FCObjImage m_result;
};
