/*
 * Walks a GIF's records through giflib, which pulls its bytes from m_reader; Open must succeed
 * before NextImage or ColorMap, since both use its handle.
 */
#include "platform/imaging/gif_pass.h"

#include <algorithm>

namespace imaging {
namespace {

int GifRead(GifFileType* gif, GifByteType* buffer, int length) {
    auto* reader = static_cast<StreamReader*>(gif->UserData);
    // A negative length counts as zero, as the cast would turn it into a huge size.
    return int(reader->ReadSome(buffer, std::size_t(std::max(length, 0))));
}

}  // namespace

GifPass::~GifPass() {
    int error = 0;
    if (m_gif) DGifCloseFile(m_gif, &error);
}

bool GifPass::Open() {
    int error = 0;
    m_gif = DGifOpen(&m_reader, GifRead, &error);
    return m_gif != nullptr;
}

GifPass::Step GifPass::NextImage() {
    for (;;) {
        GifRecordType type;
        // A failed read ends the walk just as the trailer does, so a file without one still yields
        // its images.
        if (DGifGetRecordType(m_gif, &type) != GIF_OK || type == TERMINATE_RECORD_TYPE) return Step::End;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(m_gif, &code, &ext) != GIF_OK) return Step::End;
            // Sub-blocks are read until giflib gives a null ext at the terminator; stopping
            // earlier would take extension data for the next record type.
            while (ext)
                if (DGifGetExtensionNext(m_gif, &ext) != GIF_OK) return Step::Broken;
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        return DGifGetImageDesc(m_gif) == GIF_OK ? Step::Image : Step::End;
    }
}

const ColorMapObject* GifPass::ColorMap() const {
    return m_gif->Image.ColorMap ? m_gif->Image.ColorMap : m_gif->SColorMap;
}

}  // namespace imaging
