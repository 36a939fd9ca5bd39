// JPEG XL through libjxl: the first frame, turned by the file's orientation by the decoder
// itself, its colours converted from the profile libjxl describes its output with.
#include "decoders.h"

#include "platform/imaging/bitmap_source.h"

#include <jxl/decode.h>
#include <jxl/resizable_parallel_runner.h>

#include <memory>

namespace norvane {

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
    JxlBasicInfo info{};
    QByteArray icc;
    MemoryBitmapPtr picture;
    for (;;) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(dec);
        if (status == JXL_DEC_BASIC_INFO) {
            if (JxlDecoderGetBasicInfo(dec, &info) != JXL_DEC_SUCCESS) return nullptr;
            // The decoder works in floats: about sixteen bytes a pixel besides our copy.
            if (!FitsPixelLimit(info.xsize, info.ysize, 16)) return nullptr;
            JxlResizableParallelRunnerSetThreads(runner.get(),
                                                 JxlResizableParallelRunnerSuggestThreads(info.xsize, info.ysize));
        } else if (status == JXL_DEC_COLOR_ENCODING) {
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
            picture = NewPicture(exchanged ? info.ysize : info.xsize, exchanged ? info.xsize : info.ysize);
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
    if (!picture) return nullptr;
    SwapRedBlue(*picture);
    ConvertToSrgb(*picture, icc);
    return picture;
}

}  // namespace norvane
