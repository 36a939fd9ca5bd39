#pragma once
// Writes small animated WebP files for tests and benchmarks, two ways: with libwebp's
// animation encoder from whole canvases (it chooses sub-rectangles, blending and disposal
// itself), or with the muxer from frames placed and flagged by hand.
#include <webp/encode.h>
#include <webp/mux.h>

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QString>

#include <cstdint>
#include <vector>

// A whole canvas of 0xAARRGGBB pixels, top row first, and how long it stays on screen.
struct TestWebpCanvas {
    std::vector<std::uint32_t> argb;
    int duration_ms = 100;
};

inline TestWebpCanvas SolidWebpCanvas(int width, int height, QRgb colour, int durationMs) {
    return {std::vector<std::uint32_t>(std::size_t(width) * std::size_t(height), std::uint32_t(colour)), durationMs};
}

// Paints a rectangle of a canvas `width` pixels wide.
inline void FillWebpRect(TestWebpCanvas& canvas, int width, int x, int y, int w, int h, QRgb colour) {
    for (int row = y; row < y + h; ++row)
        for (int col = x; col < x + w; ++col) canvas.argb[std::size_t(row) * std::size_t(width) + std::size_t(col)] = colour;
}

// Frames through WebPAnimEncoder, lossless unless a lossy quality (0-100) is given; empty on
// failure. Durations must be at least 1 ms.
inline QByteArray EncodeWebpAnimation(int width, int height, const std::vector<TestWebpCanvas>& frames,
                                      int lossyQuality = -1) {
    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options)) return {};
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(width, height, &options);
    if (!encoder) return {};
    WebPConfig config;
    bool ok = WebPConfigInit(&config) != 0;
    if (lossyQuality < 0) {
        config.lossless = 1;
        config.exact = 1;  // keep the colours under transparent pixels as given
    } else {
        config.quality = float(lossyQuality);
        config.method = 0;  // the fastest: benchmarks make many large frames
    }
    int timestamp = 0;
    for (const TestWebpCanvas& f : frames) {
        if (!ok) break;
        WebPPicture picture;
        ok = WebPPictureInit(&picture) != 0;
        picture.width = width, picture.height = height, picture.use_argb = 1;
        ok = ok && WebPPictureAlloc(&picture);
        if (ok) {
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    picture.argb[std::size_t(y) * std::size_t(picture.argb_stride) + std::size_t(x)] =
                        f.argb[std::size_t(y) * std::size_t(width) + std::size_t(x)];
            ok = WebPAnimEncoderAdd(encoder, &picture, timestamp, &config) != 0;
        }
        WebPPictureFree(&picture);
        timestamp += f.duration_ms;
    }
    ok = ok && WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
    WebPData data;
    WebPDataInit(&data);
    ok = ok && WebPAnimEncoderAssemble(encoder, &data);
    QByteArray file;
    if (ok) file = QByteArray(reinterpret_cast<const char*>(data.bytes), qsizetype(data.size));
    WebPDataClear(&data);
    WebPAnimEncoderDelete(encoder);
    return file;
}

// One frame placed by hand: a lossless picture at (x, y), even offsets only.
struct TestWebpFrame {
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<std::uint32_t> argb;
    int duration_ms = 100;
    bool blend = true;     // alpha-blend over the canvas; false: replace the rectangle
    bool dispose = false;  // clear the rectangle to transparent before the next frame
};

inline TestWebpFrame SolidWebpFrame(int x, int y, int w, int h, QRgb colour, int durationMs, bool blend = true,
                                    bool dispose = false) {
    return {x, y, w, h, std::vector<std::uint32_t>(std::size_t(w) * std::size_t(h), std::uint32_t(colour)),
            durationMs, blend, dispose};
}

// Frames through WebPMux on a canvas of the given size; empty on failure. Any duration,
// 0 included, is stored as given.
inline QByteArray MuxWebpAnimation(int canvasWidth, int canvasHeight, const std::vector<TestWebpFrame>& frames) {
    WebPMux* mux = WebPMuxNew();
    if (!mux) return {};
    bool ok = true;
    for (const TestWebpFrame& f : frames) {
        if (!ok) break;
        std::uint8_t* bitstream = nullptr;
        std::vector<std::uint8_t> bgra;
        for (std::uint32_t p : f.argb)
            bgra.insert(bgra.end(), {std::uint8_t(p), std::uint8_t(p >> 8), std::uint8_t(p >> 16), std::uint8_t(p >> 24)});
        const std::size_t size = WebPEncodeLosslessBGRA(bgra.data(), f.width, f.height, f.width * 4, &bitstream);
        WebPMuxFrameInfo info{};
        info.bitstream = {bitstream, size};
        info.x_offset = f.x, info.y_offset = f.y, info.duration = f.duration_ms;
        info.id = WEBP_CHUNK_ANMF;
        info.dispose_method = f.dispose ? WEBP_MUX_DISPOSE_BACKGROUND : WEBP_MUX_DISPOSE_NONE;
        info.blend_method = f.blend ? WEBP_MUX_BLEND : WEBP_MUX_NO_BLEND;
        ok = size > 0 && WebPMuxPushFrame(mux, &info, 1) == WEBP_MUX_OK;
        WebPFree(bitstream);
    }
    WebPMuxAnimParams params{0x00000000, 0};  // transparent background, endless loop
    ok = ok && WebPMuxSetAnimationParams(mux, &params) == WEBP_MUX_OK;
    ok = ok && WebPMuxSetCanvasSize(mux, canvasWidth, canvasHeight) == WEBP_MUX_OK;
    WebPData data;
    WebPDataInit(&data);
    ok = ok && WebPMuxAssemble(mux, &data) == WEBP_MUX_OK;
    QByteArray file;
    if (ok) file = QByteArray(reinterpret_cast<const char*>(data.bytes), qsizetype(data.size));
    WebPDataClear(&data);
    WebPMuxDelete(mux);
    return file;
}

inline bool WriteTestFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return !bytes.isEmpty() && f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}
