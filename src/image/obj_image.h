#pragma once
// The in-memory raster. FCObjImage owns a pixel buffer of 8, 24 or 32 bits per pixel
// (blue, green, red(, alpha)) with a row table whose row 0 is always the top row, and
// hands out a QImage view of the very same pixels so drawing never copies them.
#include "platform/imaging/bitmap_source.h"

#include <QImage>
#include <QRect>

#include <cstddef>
#include <cstdint>

class QPainter;
class FCImageEffect;
class FCProgressObserver;

// Base of the graphic objects: a position that copies carry along.
class FCObjGraph {
public:
    FCObjGraph() = default;
    FCObjGraph(const FCObjGraph&) = default;
    FCObjGraph& operator=(const FCObjGraph&) = default;
    virtual ~FCObjGraph() = default;

    int GetGraphObjPosX() const { return m_x; }
    int GetGraphObjPosY() const { return m_y; }
    void SetGraphObjPos(int x, int y) {
        m_x = x;
        m_y = y;
    }

private:
    int m_x = 0;
    int m_y = 0;
};

class FCObjImage : public FCObjGraph {
public:
    FCObjImage() = default;
    // Copies the pixels (same row order as the source).
    FCObjImage(const FCObjImage& other);
    FCObjImage& operator=(const FCObjImage& other);
    FCObjImage(FCObjImage&& other) noexcept;
    FCObjImage& operator=(FCObjImage&& other) noexcept;
    ~FCObjImage() override;

    // height > 0: bottom-up storage, height < 0: top-down storage; row 0 is the top row either way.
    // Pixels start zeroed. False (image left empty) for a bad size or bpp, or when the buffer
    // cannot be had.
    bool Allocate(int width, int height, int bpp);
    void Clear();
    // Empty source: clears this image. Otherwise a copy of the pixels, the row order and the position.
    void CopyFrom(const FCObjImage& source);

    // Makes this image a view of someone else's pixels (nothing copied, nothing owned).
    // Such a view can be processed with RunEffect but has no drawable image.
    // False when the arguments would not describe a valid image; the image is then empty.
    bool AttachPixels(int width, int height, int bpp, std::uint8_t* pixels);
    // Ends a view made by AttachPixels without touching the pixels.
    void DetachPixels();

    bool IsValid() const { return m_bits != nullptr; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int ColorBits() const { return m_bpp; }
    // The height exactly as given to Allocate / AttachPixels (its sign is the storage order).
    int RequestedHeight() const { return m_requested_height; }
    bool IsBottomUp() const { return m_requested_height > 0; }
    // Bytes per row: ((bpp * width + 31) / 32) * 4.
    std::size_t GetPitch() const { return m_pitch; }
    std::uint8_t* GetMemStart() const { return m_bits; }
    // First byte of row y (0 = top row); nullptr outside the image.
    std::uint8_t* GetBits(int y) const {
        return (y >= 0 && y < m_height) ? m_lines[y] : nullptr;
    }
    // First byte of pixel (x, y); nullptr outside the image.
    std::uint8_t* GetBits(int x, int y) const {
        if (x < 0 || x >= m_width || y < 0 || y >= m_height) return nullptr;
        return m_lines[y] + std::size_t(x) * std::size_t(m_bpp / 8);
    }
    bool IsAttached() const { return m_bits != nullptr && !m_owned; }

    // The drawable view of the pixels (no copy): Format_ARGB32_Premultiplied for 32 bpp,
    // Format_BGR888 with our 4-byte stride for 24 bpp, Format_Indexed8 for 8 bpp.
    // Its rows are in storage order, so for a bottom-up image the view is upside down; use
    // DrawTo or ToQImage for an upright picture. Null for an empty image or an attached view.
    // The view must not outlive this image's current content.
    const QImage& GetQImage() const { return m_view; }
    // An upright copy of the picture in the view's format (for export); null when empty.
    QImage ToQImage() const;

    // Draws the image, or `source` of it (nullptr: all of it), stretched into the
    // destination rectangle. 32 bpp is blended as premultiplied alpha over what is there;
    // 8 and 24 bpp are copied opaquely. Nothing happens without a drawable image.
    void DrawTo(QPainter& painter, int left, int top, int right, int bottom,
                const QRect* source = nullptr) const;

    // Runs an effect over the image with the fixed loop (progress per row, cancellation).
    void RunEffect(FCImageEffect& effect, FCProgressObserver* observer = nullptr);

    // Fills `image` (top-down) from a bitmap source converted to `format`
    // (BGR24 -> 24 bpp; BGR32, BGRA32, PBGRA32 -> 32 bpp). True only when the pixels were copied.
    static bool FromWicSource(const imaging::BitmapSourcePtr& source, FCObjImage& image,
                              imaging::PixelFormat format);
    // Fills `image` (bottom-up) from a QImage converted to `format`: Format_ARGB32_Premultiplied,
    // Format_ARGB32 (straight alpha, B,G,R,A bytes), Format_RGB32 -> 32 bpp; Format_BGR888 -> 24;
    // Format_Indexed8 / Format_Grayscale8 -> 8. The result is whether the image is valid.
    static bool FromQImage(const QImage& source, FCObjImage& image, QImage::Format format);

private:
    bool BuildLines(int width, int height, int bpp, std::uint8_t* bits);
    void ReleaseAll();

    int m_width = 0;
    int m_height = 0;
    int m_bpp = 0;
    int m_requested_height = 0;
    std::uint8_t* m_bits = nullptr;
    std::uint8_t** m_lines = nullptr;
    std::size_t m_pitch = 0;
    bool m_owned = false;
    QImage m_view;
};
