#include "decode/image_loader.h"

#include "decode/last_chance_decoder.h"
#include "platform/imaging/animated_frame_source.h"
#include "platform/imaging/color_transform.h"
#include "platform/imaging/decoder_factory.h"
#include "platform/imaging/flip_rotator.h"
#include "platform/imaging/format_converter.h"
#include "platform/imaging/qt_fallback_decoder.h"
#include "platform/imaging/scaler.h"

#include <algorithm>
#include <new>

using imaging::BitmapSourcePtr;
using imaging::ContainerFormat;
using imaging::MemoryBitmap;
using imaging::MemoryBitmapPtr;
using imaging::PixelFormat;

namespace decode {

int TransformOfOrientation(int orientation) { return imaging::TransformOfOrientation(orientation); }

int RotateOrientationValue(int orientation, bool clockwise) {
    // Clockwise cycles: unmirrored 1 -> 6 -> 3 -> 8, mirrored 2 -> 7 -> 4 -> 5.
    static const int kCycles[2][4] = {{1, 6, 3, 8}, {2, 7, 4, 5}};
    const int v = std::clamp(orientation, 1, 8);
    for (const auto& cycle : kCycles)
        for (int i = 0; i < 4; ++i)
            if (cycle[i] == v) return cycle[(i + (clockwise ? 1 : 3)) % 4];
    return 1;
}

}  // namespace decode

namespace {

// A bitmap the caller may change: `bitmap` itself unless it is the picture's own pixels.
MemoryBitmapPtr OwnCopy(const BitmapSourcePtr& bitmap, const BitmapSourcePtr& shared) {
    if (!bitmap) return nullptr;
    auto memory = std::dynamic_pointer_cast<MemoryBitmap>(bitmap);
    if (memory && bitmap.get() != shared.get()) return memory;
    if (memory) {
        const imaging::Size size = memory->GetSize();
        return MemoryBitmap::CreateFromMemory(size.width, size.height, memory->GetPixelFormat(), memory->Stride(),
                                              memory->Data());
    }
    return MemoryBitmap::CreateFromSource(bitmap);
}

}  // namespace

CWICImageLoader::CWICImageLoader(const QString& path) : m_metadata(std::make_unique<CExifInfo>()) {
    Load(path);
}

CWICImageLoader::CWICImageLoader(imaging::BitmapSourcePtr source, QByteArray colorProfile)
    : m_source(std::move(source)), m_metadata(std::make_unique<CExifInfo>()), m_colorContext(std::move(colorProfile)) {}

void CWICImageLoader::Load(const QString& path) {
    try {
        LoadPicture(path);
    } catch (const std::bad_alloc&) {
        CloseFile();  // headers that cannot even be held: no picture
    }
}

void CWICImageLoader::LoadPicture(const QString& path) {
    CloseFile();  // a second Load replaces the picture, it never mixes two
    m_container = ContainerFormat::Unknown;
    m_path = path;
    m_decoder = imaging::CreateDecoderFromFile(path);
    if (!m_decoder) return;
    m_container = m_decoder->GetContainerFormat();

    int index = 0;
    if (m_container == ContainerFormat::Ico) {
        // Icons hold the same picture at several sizes: show the widest, the first of equals.
        int widest = 0;
        const int count = m_decoder->GetFrameCount();
        for (int i = 0; i < count; ++i) {
            const imaging::BitmapFramePtr frame = m_decoder->GetFrame(i);
            const int w = frame ? frame->GetSize().width : 0;
            if (w > widest) {
                widest = w;
                index = i;
            }
        }
    }
    SelectFrame(index);
}

void CWICImageLoader::SelectFrame(int index) {
    imaging::BitmapFramePtr frame = m_decoder->GetFrame(index);
    if (!frame) return;
    m_colorContext = frame->GetColorProfile();
    m_source = frame;
    m_metadata->Read(m_path, m_container);
    // The orientation tag is always honoured.
    // Only a TIFF's frames are pages: an icon's are sizes of one picture, an animation's are
    // played.
    if (m_container == ContainerFormat::Tiff) m_metadata->pages = std::max(1, m_decoder->GetFrameCount());
}

void CWICImageLoader::CloseFile() {
    m_colorContext.clear();
    m_metadata = std::make_unique<CExifInfo>();
    m_source.reset();
    m_decoder.reset();
}

int CWICImageLoader::GetTransform() const { return decode::TransformOfOrientation(m_metadata->orientation); }

imaging::Size CWICImageLoader::GetDisplaySize() const {
    if (!m_source) return {};
    const imaging::Size size = m_source->GetSize();
    if (GetTransform() & imaging::kTransformRotate90) return {size.height, size.width};
    return size;
}

int CWICImageLoader::RotateOrientation(bool clockwise) {
    m_metadata->orientation = decode::RotateOrientationValue(m_metadata->orientation, clockwise);
    return m_metadata->orientation;
}

bool CWICImageLoader::IsAnimatedGif() const {
    return m_decoder && m_decoder->GetContainerFormat() == ContainerFormat::Gif && m_decoder->GetFrameCount() >= 2;
}

bool CWICImageLoader::IsAnimated() const {
    if (!m_decoder || !m_source || m_decoder->GetFrameCount() < 2) return false;
    const ContainerFormat container = m_decoder->GetContainerFormat();
    if (container != ContainerFormat::Gif && container != ContainerFormat::Webp) return false;
    // Frames that would not fit the budget are never decoded: such a picture is a still one,
    // drawn like any other (scaled while decoding where the format allows), never held whole.
    return imaging::AnimationFramesFit(m_decoder->GetFrameCount(), m_source->GetSize());
}

MemoryBitmapPtr CWICImageLoader::GetFullBitmap(bool colorManaged) const {
    if (!m_source) return nullptr;
    BitmapSourcePtr full;
    auto memory = std::dynamic_pointer_cast<MemoryBitmap>(m_source);
    if (memory && memory->GetPixelFormat() == PixelFormat::BGRA32) {
        full = memory;  // fall-back pictures are already in this form
    } else {
        BitmapSourcePtr s = imaging::ConvertSource(m_source, PixelFormat::BGRA32);
        if (colorManaged && !m_colorContext.isEmpty())
            s = imaging::ConvertSource(decode::ManageColors(s, m_colorContext, 0), PixelFormat::BGRA32);
        full = MemoryBitmap::CreateFromSource(s);
        if (!full) return nullptr;
    }
    return OwnCopy(imaging::FlipRotateSource(full, GetTransform()), m_source);
}

BitmapSourcePtr CWICImageLoader::CreateScaledSource(int width, int height, QByteArray* outProfile) const {
    if (outProfile) *outProfile = m_colorContext;
    if (!m_source || width <= 0 || height <= 0) return nullptr;
    // Scaling the stored picture and turning the small result is the same picture as turning
    // first and scaling after, without a full-size copy.
    const int t = GetTransform();
    const bool quarter = t & imaging::kTransformRotate90;
    BitmapSourcePtr s = decode::ScaleToBgra(m_source, quarter ? height : width, quarter ? width : height,
                                            imaging::InterpolationMode::HighQualityCubic);
    s = imaging::FlipRotateSource(s, t);
    if (s.get() == m_source.get()) return OwnCopy(s, m_source);
    return s;
}

namespace decode {

BitmapSourcePtr ManageColors(const BitmapSourcePtr& source, const QByteArray& profile, int direction) {
    if (!source || profile.isEmpty()) return source;
    return imaging::TransformColors(source, profile, direction);
}

BitmapSourcePtr ScaleToBgra(const BitmapSourcePtr& source, int width, int height, imaging::InterpolationMode mode) {
    if (!source) return nullptr;
    // Scaling in the stored format and converting the small result touches far fewer pixels
    // than converting the whole picture first; for every format the scaler takes the result is
    // the same (it filters premultiplied colour either way).
    BitmapSourcePtr scaled = imaging::ScaleSource(source, width, height, mode);
    if (scaled == source && !(source->GetSize() == imaging::Size{width, height}))
        scaled = imaging::ScaleSource(imaging::ConvertSource(source, PixelFormat::BGRA32), width, height, mode);
    return imaging::ConvertSource(scaled, PixelFormat::BGRA32);
}

CWICImageLoaderPtr OpenDecodedPicture(const QString& path) {
    auto loader = std::make_shared<CWICImageLoader>(path);
    if (loader->GetDisplaySize().width != 0) return loader;

    // Qt's readers know formats ours do not; such pictures carry no profile and no orientation.
    if (MemoryBitmapPtr bitmap = imaging::DecodeWithQt(path))
        return std::make_shared<CWICImageLoader>(bitmap, QByteArray());

    if (MemoryBitmapPtr bitmap = DecodeWithLastChanceComponent(path))
        return std::make_shared<CWICImageLoader>(bitmap, QByteArray());
    return nullptr;
}

}  // namespace decode
