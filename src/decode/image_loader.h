#pragma once
// The decoded picture: the decoder, the chosen frame as a lazy bitmap source, the metadata record
// and the frame's embedded colour profile. Pixels stay in the source until a consumer asks for
// them; nothing is decoded at full size unless a consumer needs full size.
//
// Shared between the current-image state, tasks and windows through CWICImageLoaderPtr. After
// opening, only RotateOrientation and CloseFile change it, both on the window thread once the
// picture's task queue has been waited for; every other operation only reads it and may run on
// any thread.
#include "decode/exif_info.h"
#include "platform/imaging/bitmap_source.h"
#include "platform/imaging/memory_bitmap.h"
#include "platform/imaging/scaler.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class FCObjImage;
class QImage;

class CWICImageLoader {
public:
    // Opens the file; never fails: an undecodable file leaves decoder and source null.
    explicit CWICImageLoader(const QString& path);
    // For the fall-back decoders: pixels already in memory, a fresh metadata record
    // (orientation 0). Either argument may be null/empty.
    CWICImageLoader(imaging::BitmapSourcePtr source, QByteArray colorProfile);

    CWICImageLoader(const CWICImageLoader&) = delete;
    CWICImageLoader& operator=(const CWICImageLoader&) = delete;

    void Load(const QString& path);
    // Releases profile, source and decoder, and renews the metadata record; the file is no
    // longer held open afterwards.
    void CloseFile();

    // The flip/rotate transform the orientation value asks for (imaging transform bits).
    int GetTransform() const;
    // The size as shown: the stored size, width and height exchanged for a quarter turn.
    // (0, 0) without a source.
    imaging::Size GetDisplaySize() const;
    // A quarter turn as a change of the orientation value; returns and stores the new value.
    int RotateOrientation(bool clockwise);
    bool IsAnimatedGif() const;
    // Played as an animation rather than shown still: a GIF or WebP with two frames or more
    // whose frames fit the animation memory budget. Such a picture is never turned on screen.
    bool IsAnimated() const;

    // The whole picture at full size, BGRA32 straight alpha, turned upright. Always a bitmap of
    // the caller's own: changing its pixels never changes the decoded picture. Null when the
    // pixels cannot be produced.
    imaging::MemoryBitmapPtr GetFullBitmap(bool colorManaged) const;
    // The turned picture scaled to exactly width x height (high-quality cubic), BGRA32, not
    // colour managed; `outProfile` (may be null) receives the embedded profile for a writer.
    // The result is to be read, not changed.
    imaging::BitmapSourcePtr CreateScaledSource(int width, int height, QByteArray* outProfile) const;
    // Renders the turned picture at width x height into `bitmap`: colour managed unless the
    // setting says otherwise, the current enhancement applied, opaque over the canvas colour.
    // False, with `bitmap` untouched, when no pixels could be produced.
    bool RenderToBitmap(int width, int height, FCObjImage& bitmap) const;
    // The same for `source`, a cheaper picture of the stored one (its first scans, say), scaled
    // with `mode`: turned, colour managed and finished as this picture's frames are.
    bool RenderLikeToBitmap(const imaging::BitmapSourcePtr& source, imaging::InterpolationMode mode, int width,
                            int height, FCObjImage& bitmap) const;

    const imaging::BitmapDecoderPtr& decoder() const { return m_decoder; }
    const imaging::BitmapSourcePtr& source() const { return m_source; }
    const CExifInfo& metadata() const { return *m_metadata; }
    CExifInfo& metadata() { return *m_metadata; }
    // The file the decoder reads; empty for a picture made from pixels in memory.
    const QString& path() const { return m_path; }
    // The embedded ICC profile, empty when there is none.
    const QByteArray& color_context() const { return m_colorContext; }

private:
    void LoadPicture(const QString& path);
    void SelectFrame(int index);

    imaging::BitmapDecoderPtr m_decoder;
    imaging::BitmapSourcePtr m_source;
    std::unique_ptr<CExifInfo> m_metadata;
    QByteArray m_colorContext;
    imaging::ContainerFormat m_container = imaging::ContainerFormat::Unknown;
    QString m_path;
};

using CWICImageLoaderPtr = std::shared_ptr<CWICImageLoader>;

namespace decode {

// Orientation value (1-8) -> transform bits: 2->8, 3->2, 4->16, 5->17, 6->1, 7->9, 8->3, else 0.
int TransformOfOrientation(int orientation);
// One quarter turn of an orientation value (0 counts as 1).
int RotateOrientationValue(int orientation, bool clockwise);

// Colours of `source` turned between `profile` and sRGB (direction 0: profile to sRGB, 1: sRGB
// to profile); `source` itself without a profile or when the profile cannot be used.
imaging::BitmapSourcePtr ManageColors(const imaging::BitmapSourcePtr& source, const QByteArray& profile,
                                      int direction);

// `source` scaled to exactly width x height, in BGRA32.
imaging::BitmapSourcePtr ScaleToBgra(const imaging::BitmapSourcePtr& source, int width, int height,
                                     imaging::InterpolationMode mode);

// Opens a picture: our decoders first, then Qt's readers, then the last-chance decoder
// component. Null when none of them can decode the file.
CWICImageLoaderPtr OpenDecodedPicture(const QString& path);

// Turns rendered pixels (32 bpp, premultiplied) into the opaque frame the view draws: the
// current enhancement applied, then composed over the canvas colour.
bool FinishFrame(FCObjImage& image);

// Converts a shell thumbnail to width x height into `bitmap` (colours turned from sRGB into
// `profile` when given), finished like a rendered frame. Thumbnails are already upright.
// False, with `bitmap` untouched, when no pixels could be produced.
bool ThumbnailToBitmap(const QImage& thumbnail, int width, int height, FCObjImage& bitmap,
                       int transform, const QByteArray& profile);

// The enhancement the toolbar chose, applied to every frame the view builds. Set by whoever
// owns the enhancement effects; frames are left as they are while it is empty.
using ApplyEffectHook = std::function<void(FCObjImage&)>;
void SetApplyCurrentEffectHook(ApplyEffectHook hook);

}  // namespace decode
