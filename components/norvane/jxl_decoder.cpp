// JPEG XL through libjxl: the first frame, turned by the file's orientation by the decoder
// itself, its colours converted from the profile libjxl describes its output with. A picture
// coded with an HDR transfer (PQ, HLG) comes as 16-bit signal and is tone mapped: as a profile,
// PQ would put the reference white at 2 % of its 10 000 cd/m2 and show the picture nearly black.
#include "decoders.h"

#include "hdr_signal.h"
#include "platform/imaging/bitmap_source.h"
#include "tone_map.h"

#include <jxl/decode.h>
#include <jxl/resizable_parallel_runner.h>

#include <memory>
#include <new>
#include <vector>

namespace norvane {

namespace {

// The primaries of an encoded colour space; the enum values stand for their published figures.
Primaries PrimariesOf(const JxlColorEncoding& e) {
    Primaries p{float(e.primaries_red_xy[0]),   float(e.primaries_red_xy[1]),  float(e.primaries_green_xy[0]),
                float(e.primaries_green_xy[1]), float(e.primaries_blue_xy[0]), float(e.primaries_blue_xy[1]),
                float(e.white_point_xy[0]),     float(e.white_point_xy[1])};
    if (e.primaries == JXL_PRIMARIES_SRGB) p = {0.640f, 0.330f, 0.300f, 0.600f, 0.150f, 0.060f, p.whiteX, p.whiteY};
    if (e.primaries == JXL_PRIMARIES_2100) p = {0.708f, 0.292f, 0.170f, 0.797f, 0.131f, 0.046f, p.whiteX, p.whiteY};
    if (e.primaries == JXL_PRIMARIES_P3) p = {0.680f, 0.320f, 0.265f, 0.690f, 0.150f, 0.060f, p.whiteX, p.whiteY};
    if (e.white_point == JXL_WHITE_POINT_D65) p.whiteX = 0.3127f, p.whiteY = 0.3290f;
    if (e.white_point == JXL_WHITE_POINT_DCI) p.whiteX = 0.314f, p.whiteY = 0.351f;
    if (e.white_point == JXL_WHITE_POINT_E) p.whiteX = p.whiteY = 1.0f / 3;
    return p;
}

}  // namespace

MemoryBitmapPtr DecodeJpegXl(const std::string& path) {
    std::string file;
    if (!ReadWholeFile(path, imaging::MaxPixelBytes(), file)) return nullptr;
    std::unique_ptr<JxlDecoder, FreedBy<JxlDecoderDestroy>> decoder(JxlDecoderCreate(nullptr));
    std::unique_ptr<void, FreedBy<JxlResizableParallelRunnerDestroy>> runner(JxlResizableParallelRunnerCreate(nullptr));
    if (!decoder || !runner) return nullptr;
    JxlDecoder* dec = decoder.get();
    if (JxlDecoderSubscribeEvents(dec, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE) !=
            JXL_DEC_SUCCESS ||
        JxlDecoderSetParallelRunner(dec, JxlResizableParallelRunner, runner.get()) != JXL_DEC_SUCCESS)
        return nullptr;
    JxlDecoderSetUnpremultiplyAlpha(dec, JXL_TRUE);
    JxlDecoderSetKeepOrientation(dec, JXL_FALSE);
    if (JxlDecoderSetInput(dec, reinterpret_cast<const std::uint8_t*>(file.data()), file.size()) != JXL_DEC_SUCCESS)
        return nullptr;
    JxlDecoderCloseInput(dec);

    const JxlPixelFormat format = {4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    const JxlPixelFormat deepFormat = {4, JXL_TYPE_UINT16, JXL_NATIVE_ENDIAN, 0};
    JxlBasicInfo info{};
    QByteArray icc;
    MemoryBitmapPtr picture;
    int hdrTransfer = 0;  // the H.273 code of PQ or HLG, 0 for every other picture
    Primaries primaries{};
    std::vector<std::uint16_t> signal;
    int outWidth = 0, outHeight = 0;
    for (;;) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(dec);
        if (status == JXL_DEC_BASIC_INFO) {
            if (JxlDecoderGetBasicInfo(dec, &info) != JXL_DEC_SUCCESS) return nullptr;
            // The decoder works in floats: about sixteen bytes a pixel besides our copy.
            if (!FitsPixelLimit(info.xsize, info.ysize, 16)) return nullptr;
            JxlResizableParallelRunnerSetThreads(runner.get(),
                                                 JxlResizableParallelRunnerSuggestThreads(info.xsize, info.ysize));
        } else if (status == JXL_DEC_COLOR_ENCODING) {
            JxlColorEncoding encoding{};
            if (JxlDecoderGetColorAsEncodedProfile(dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &encoding) ==
                    JXL_DEC_SUCCESS &&
                IsHdrTransfer(int(encoding.transfer_function))) {
                hdrTransfer = int(encoding.transfer_function);
                primaries = PrimariesOf(encoding);
                continue;
            }
            std::size_t size = 0;
            if (JxlDecoderGetICCProfileSize(dec, &format, JXL_COLOR_PROFILE_TARGET_DATA, &size) == JXL_DEC_SUCCESS &&
                size > 0 && size < (std::size_t(64) << 20)) {
                icc.resize(qsizetype(size));
                if (JxlDecoderGetColorAsICCProfile(dec, &format, JXL_COLOR_PROFILE_TARGET_DATA,
                                                   reinterpret_cast<std::uint8_t*>(icc.data()),
                                                   size) != JXL_DEC_SUCCESS)
                    icc.clear();
            }
        } else if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
            // Orientations 5-8 exchange the sides.
            const bool exchanged = info.orientation >= JXL_ORIENT_TRANSPOSE;
            outWidth = int(exchanged ? info.ysize : info.xsize);
            outHeight = int(exchanged ? info.xsize : info.ysize);
            if (hdrTransfer) {
                std::size_t needed = 0;
                if (JxlDecoderImageOutBufferSize(dec, &deepFormat, &needed) != JXL_DEC_SUCCESS ||
                    needed != std::size_t(outWidth) * std::size_t(outHeight) * 8)
                    return nullptr;
                try {
                    signal.resize(needed / 2);
                } catch (const std::bad_alloc&) {
                    return nullptr;
                }
                if (JxlDecoderSetImageOutBuffer(dec, &deepFormat, signal.data(), needed) != JXL_DEC_SUCCESS)
                    return nullptr;
                continue;
            }
            picture = NewPicture(outWidth, outHeight);
            if (!picture) return nullptr;
            std::size_t needed = 0;
            if (JxlDecoderImageOutBufferSize(dec, &format, &needed) != JXL_DEC_SUCCESS ||
                needed != picture->Stride() * std::size_t(picture->GetSize().height) ||
                JxlDecoderSetImageOutBuffer(dec, &format, picture->Data(), needed) != JXL_DEC_SUCCESS)
                return nullptr;
        } else if (status == JXL_DEC_FULL_IMAGE) {
            break;  // the first frame is the picture
        } else {
            return nullptr;  // an error, or a file that ends before its first frame
        }
    }
    if (hdrTransfer) {
        if (signal.empty()) return nullptr;
        const Matrix3 m = LinearToSrgbMatrix(primaries);
        return ToneMapped(outWidth, outHeight, [&](int x, int y, float* rgba) {
            const std::uint16_t* p = &signal[(std::size_t(y) * std::size_t(outWidth) + std::size_t(x)) * 4];
            const float v[3] = {p[0] / 65535.0f, p[1] / 65535.0f, p[2] / 65535.0f};
            HdrSignalToLinearSrgb(hdrTransfer, m, v, rgba);
            rgba[3] = p[3] / 65535.0f;
        });
    }
    if (!picture) return nullptr;
    SwapRedBlue(*picture);
    ConvertToSrgb(*picture, icc);
    return picture;
}

}  // namespace norvane
