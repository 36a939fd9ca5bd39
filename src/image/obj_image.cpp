#include "image/obj_image.h"

#include "image/image_effect.h"
#include "platform/imaging/format_converter.h"

#include <QPainter>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace {

bool IsSupportedBpp(int bpp) { return bpp == 8 || bpp == 24 || bpp == 32; }

QImage::Format ViewFormat(int bpp) {
    switch (bpp) {
    case 32: return QImage::Format_ARGB32_Premultiplied;
    case 24: return QImage::Format_BGR888;  // no 4-byte row guarantee of its own: stride given explicitly
    case 8: return QImage::Format_Indexed8;
    }
    return QImage::Format_Invalid;
}

// A QImage over pixel memory in storage order; it neither copies nor owns the pixels.
QImage MakeView(std::uint8_t* bits, int width, int rows, std::size_t pitch, int bpp) {
    QImage view(bits, width, rows, qsizetype(pitch), ViewFormat(bpp));
    if (!view.isNull() && bpp == 8) {
        // An all-zero palette, as a freshly made 8-bit bitmap has: every index draws opaque black.
        view.setColorTable(QList<QRgb>(256, qRgb(0, 0, 0)));
    }
    return view;
}

int BppOfPixelFormat(imaging::PixelFormat format) {
    switch (format) {
    case imaging::PixelFormat::BGR24: return 24;
    case imaging::PixelFormat::BGR32:
    case imaging::PixelFormat::BGRA32:
    case imaging::PixelFormat::PBGRA32: return 32;
    default: break;
    }
    return 0;
}

int BppOfQImageFormat(QImage::Format format) {
    switch (format) {
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_ARGB32:
    case QImage::Format_RGB32: return 32;
    case QImage::Format_BGR888: return 24;
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8: return 8;
    default: break;
    }
    return 0;
}

}  // namespace

FCObjImage::FCObjImage(const FCObjImage& other) : FCObjGraph() { CopyFrom(other); }

FCObjImage& FCObjImage::operator=(const FCObjImage& other) {
    CopyFrom(other);
    return *this;
}

FCObjImage::FCObjImage(FCObjImage&& other) noexcept : FCObjGraph(other) {
    *this = std::move(other);
}

FCObjImage& FCObjImage::operator=(FCObjImage&& other) noexcept {
    if (this == &other) return *this;
    ReleaseAll();
    FCObjGraph::operator=(other);
    m_width = std::exchange(other.m_width, 0);
    m_height = std::exchange(other.m_height, 0);
    m_bpp = std::exchange(other.m_bpp, 0);
    m_requested_height = std::exchange(other.m_requested_height, 0);
    m_bits = std::exchange(other.m_bits, nullptr);
    m_lines = std::exchange(other.m_lines, nullptr);
    m_pitch = std::exchange(other.m_pitch, 0);
    m_owned = std::exchange(other.m_owned, false);
    m_view = std::exchange(other.m_view, QImage());
    return *this;
}

FCObjImage::~FCObjImage() { ReleaseAll(); }

void FCObjImage::ReleaseAll() {
    delete[] m_lines;
    m_lines = nullptr;
    m_view = QImage();  // drop the view before the pixels it points at
    if (m_owned) std::free(m_bits);
    m_bits = nullptr;
    m_owned = false;
    m_width = m_height = m_bpp = m_requested_height = 0;
    m_pitch = 0;
}

void FCObjImage::Clear() { ReleaseAll(); }

bool FCObjImage::BuildLines(int width, int height, int bpp, std::uint8_t* bits) {
    // Callers have checked the arguments, so abs(height) cannot overflow here.
    const int rows = height < 0 ? -height : height;
    const std::size_t pitch = std::size_t(imaging::AlignedStride(width, bpp));
    std::uint8_t** lines = new (std::nothrow) std::uint8_t*[std::size_t(rows)];
    if (!lines) return false;
    if (height > 0) {
        // Bottom-up storage: the top row is the last one in memory.
        lines[0] = bits + std::size_t(rows - 1) * pitch;
        for (int i = 1; i < rows; ++i) lines[i] = lines[i - 1] - pitch;
    } else {
        for (int i = 0; i < rows; ++i) lines[i] = bits + std::size_t(i) * pitch;
    }
    m_width = width;
    m_height = rows;
    m_bpp = bpp;
    m_requested_height = height;
    m_bits = bits;
    m_lines = lines;
    m_pitch = pitch;
    return true;
}

namespace {
// Checks a size and bpp as Allocate accepts them; gives the buffer size in bytes.
bool CheckedBufferBytes(int width, int height, int bpp, std::uint64_t& bytes) {
    if (height == 0 || width <= 0 || !IsSupportedBpp(bpp)) return false;
    if (height == std::numeric_limits<int>::min()) return false;  // its absolute value does not exist
    const std::uint64_t rows = std::uint64_t(height < 0 ? -std::int64_t(height) : std::int64_t(height));
    const std::uint64_t pitch = imaging::AlignedStride(width, bpp);
    // A pitch within the limit times at most 2^31 rows cannot overflow 64 bits.
    if (pitch == 0 || pitch > imaging::MaxPixelBytes()) return false;
    bytes = imaging::ByteCount(pitch, rows);
    return bytes <= imaging::MaxPixelBytes();
}
}  // namespace

bool FCObjImage::Allocate(int width, int height, int bpp) {
    ReleaseAll();
    std::uint64_t bytes = 0;
    if (!CheckedBufferBytes(width, height, bpp, bytes)) return false;
    // calloc: large buffers come as fresh zero pages, so a zeroed picture costs no extra pass.
    auto* bits = static_cast<std::uint8_t*>(std::calloc(std::size_t(bytes), 1));
    if (!bits) return false;
    if (!BuildLines(width, height, bpp, bits)) {
        std::free(bits);
        return false;
    }
    m_owned = true;
    m_view = MakeView(m_bits, m_width, m_height, m_pitch, m_bpp);
    if (m_view.isNull()) {
        ReleaseAll();
        return false;
    }
    return true;
}

void FCObjImage::CopyFrom(const FCObjImage& source) {
    if (!source.IsValid()) {
        Clear();
        return;
    }
    if (&source == this) return;
    if (!Allocate(source.m_width, source.m_requested_height, source.m_bpp)) return;
    // Same size, bpp and storage order: one block copy keeps the row order.
    std::memcpy(m_bits, source.m_bits, m_pitch * std::size_t(m_height));
    SetGraphObjPos(source.GetGraphObjPosX(), source.GetGraphObjPosY());
}

bool FCObjImage::AttachPixels(int width, int height, int bpp, std::uint8_t* pixels) {
    ReleaseAll();
    std::uint64_t bytes = 0;
    if (!pixels || !CheckedBufferBytes(width, height, bpp, bytes)) return false;
    if (!BuildLines(width, height, bpp, pixels)) return false;
    m_owned = false;  // no drawable image: the memory belongs to someone else
    return true;
}

void FCObjImage::DetachPixels() {
    if (m_owned) return;  // not a view: the pixels are ours and Clear frees them
    delete[] m_lines;
    m_lines = nullptr;
    m_view = QImage();
    m_bits = nullptr;
    m_width = m_height = m_bpp = m_requested_height = 0;
    m_pitch = 0;
}

QImage FCObjImage::ToQImage() const {
    if (!IsValid()) return QImage();
    const QImage view = m_view.isNull() ? MakeView(m_bits, m_width, m_height, m_pitch, m_bpp) : m_view;
    if (view.isNull()) return QImage();
    return IsBottomUp() ? view.mirrored(false, true) : view.copy();
}

void FCObjImage::DrawTo(QPainter& painter, int left, int top, int right, int bottom,
                        const QRect* source) const {
    if (m_view.isNull()) return;
    const QRect src = source ? *source : QRect(0, 0, m_width, m_height);
    const int destWidth = right - left;
    const int destHeight = bottom - top;
    if (destWidth <= 0 || destHeight <= 0 || src.width() <= 0 || src.height() <= 0) return;

    painter.save();
    painter.setOpacity(1.0);
    // Plain point sampling, as a stretched blit does; smooth frames are prepared beforehand.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setCompositionMode(m_bpp == 32 ? QPainter::CompositionMode_SourceOver
                                           : QPainter::CompositionMode_Source);
    QRect stored = src;
    if (IsBottomUp()) {
        // The view holds the rows bottom first: take the mirrored source rows and flip them back.
        stored = QRect(src.x(), m_height - src.y() - src.height(), src.width(), src.height());
        painter.translate(0, top + bottom);
        painter.scale(1, -1);
    }
    painter.drawImage(QRect(left, top, destWidth, destHeight), m_view, stored);
    painter.restore();
}

void FCObjImage::RunEffect(FCImageEffect& effect, FCProgressObserver* observer) {
    if (!effect.CanProcess(*this)) return;
    effect.Prepare(*this);
    if (observer && !observer->ReportProgress(0)) {
        // Processing still begins; a pixel effect then stops after its first row.
        observer->SetCancelled(true);
    }
    const int mode = effect.GetProcessMode();
    if (mode == FCImageEffect::PROCESS_TYPE_WHOLE) {
        effect.DoWholeImage(*this, observer);
    } else if (mode == FCImageEffect::PROCESS_TYPE_PIXEL) {
        for (int y = 0; y < m_height; ++y) {
            effect.DoRow(*this, y, m_lines[y]);
            if (observer) {
                // 64-bit product: 100 * rows overflows int for very tall images.
                const int percent = int(std::int64_t(100) * (y + 1) / m_height);
                if (!observer->ReportProgress(percent)) {
                    observer->SetCancelled(true);
                    break;
                }
                if (observer->IsCancelled()) break;
            }
        }
    }
}

bool FCObjImage::FromWicSource(const imaging::BitmapSourcePtr& source, FCObjImage& image,
                               imaging::PixelFormat format) {
    if (!source) return false;
    // Lazy: the converted rows are produced straight into our buffer by CopyPixels.
    const imaging::BitmapSourcePtr converted = imaging::ConvertSource(source, format);
    if (!converted || converted->GetPixelFormat() != format) return false;
    const imaging::Size size = converted->GetSize();
    const int bpp = BppOfPixelFormat(format);
    if (bpp == 0) return false;
    if (size.height <= 0 || size.width < 1) return false;
    if (!image.Allocate(size.width, -size.height, bpp)) return false;
    const std::size_t bytes = image.m_pitch * std::size_t(image.m_height);
    try {
        if (converted->CopyPixels(nullptr, image.m_pitch, bytes, image.m_bits)) return true;
    } catch (const std::bad_alloc&) {
        // Memory for the work ran out: no picture, as for a damaged file.
    }
    image.Clear();
    return false;
}

bool FCObjImage::FromQImage(const QImage& source, FCObjImage& image, QImage::Format format) {
    const int bpp = BppOfQImageFormat(format);
    if (bpp == 0 || source.isNull()) {
        image.Clear();
        return false;
    }
    const QImage converted = source.format() == format ? source : source.convertToFormat(format);
    if (converted.isNull() || !image.Allocate(converted.width(), converted.height(), bpp)) {
        image.Clear();
        return false;
    }
    // Rows go straight to their place in the bottom-up buffer, top row first.
    const std::size_t rowBytes = (std::size_t(image.m_width) * std::size_t(bpp) + 7) / 8;
    for (int y = 0; y < image.m_height; ++y)
        std::memcpy(image.m_lines[y], converted.constScanLine(y), rowBytes);
    return image.IsValid();
}
