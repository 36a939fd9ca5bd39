/*
 * Builds a GIF on disk from plain descriptions of its frames. A caller makes frames by hand or
 * with SolidGifFrame, may change single fields, and passes them to WriteTestGif with one palette
 * that all frames share. The writer puts out the screen descriptor with that palette, then for
 * each frame the optional control block, the image descriptor and the pixel rows. The first call
 * that fails ends the writing, but the file is still closed.
 */
#pragma once
// Writes small GIF files with giflib's encoder: a palette, then frames with their own
// rectangle, delay, disposal and transparent index. For tests and benchmarks.
#include <gif_lib.h>

#include <QByteArray>
#include <QColor>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <vector>

struct TestGifFrame {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<std::uint8_t> indices;  // width * height palette indices, top row first
    // In hundredths of a second: 2 means 20 ms. It is stored only with a control block, as are
    // disposal and transparent.
    int delay_cs = 0;
    bool control_block = true;  // false: no Graphic Control Extension before the frame
    int disposal = 0;
    // Negative means that no index is transparent.
    int transparent = -1;
};

// One colour everywhere in the rectangle.
inline TestGifFrame SolidGifFrame(int left, int top, int width, int height, std::uint8_t index, int delayCs = 0,
                                  int disposal = 0, int transparent = -1) {
    TestGifFrame f;
    f.left = left, f.top = top, f.width = width, f.height = height;
    f.indices.assign(std::size_t(width) * std::size_t(height), index);
    f.delay_cs = delayCs, f.disposal = disposal, f.transparent = transparent;
    return f;
}

inline bool WriteTestGif(const QString& path, int screenWidth, int screenHeight, const std::vector<QRgb>& palette,
                         const std::vector<TestGifFrame>& frames) {
    int error = 0;
    const QByteArray name = path.toLocal8Bit();
    GifFileType* gif = EGifOpenFileName(name.constData(), false, &error);
    if (!gif) return false;
    EGifSetGifVersion(gif, true);
    // A GIF colour table holds a power of two of entries: four colours stay 4, five become 8 and
    // the spare ones are black.
    int colors = 2;
    while (colors < int(palette.size()) && colors < 256) colors *= 2;
    std::vector<GifColorType> entries(std::size_t(colors), GifColorType{0, 0, 0});
    for (std::size_t i = 0; i < palette.size() && i < entries.size(); ++i)
        entries[i] = {GifByteType(qRed(palette[i])), GifByteType(qGreen(palette[i])), GifByteType(qBlue(palette[i]))};
    ColorMapObject* map = GifMakeMapObject(colors, entries.data());
    bool ok = map && EGifPutScreenDesc(gif, screenWidth, screenHeight, 8, 0, map) == GIF_OK;
    // giflib keeps its own copy of the map, so this one can go at once.
    GifFreeMapObject(map);
    for (const TestGifFrame& f : frames) {
        if (!ok) break;
        if (f.control_block) {
            GraphicsControlBlock gcb{};
            gcb.DisposalMode = f.disposal;
            gcb.UserInputFlag = false;
            gcb.DelayTime = f.delay_cs;
            gcb.TransparentColor = f.transparent < 0 ? NO_TRANSPARENT_COLOR : f.transparent;
            GifByteType ext[4];
            const std::size_t len = EGifGCBToExtension(&gcb, ext);
            ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(len), ext) == GIF_OK;
        }
        ok = ok && EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, false, nullptr) == GIF_OK;
        std::vector<GifPixelType> line(std::size_t(std::max(f.width, 1)));
        for (int y = 0; ok && y < f.height; ++y) {
            // Row y starts at y * width, so indices must hold width * height entries.
            std::copy_n(f.indices.begin() + std::ptrdiff_t(y) * f.width, f.width, line.begin());
            ok = EGifPutLine(gif, line.data(), f.width) == GIF_OK;
        }
    }
    // The close comes first in the condition so that it runs even when a write has failed.
    return EGifCloseFile(gif, &error) == GIF_OK && ok;
}
