// The entry point: finds the format from the file's first bytes and hands the file to the one
// decoder for it; what is not recognised goes to the camera-raw library, which tells its many
// formats apart by content as well, and last to the TGA reader (TGA has no signature).
#include "norvane.h"

#include "decoders.h"
#include "sniff.h"

#include <QFile>
#include <QString>

#include <climits>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <new>

namespace {

// The picture and the bitmap that holds its pixels, freed together.
struct OwnedImage {
    NorvaneImage image;
    norvane::MemoryBitmapPtr bitmap;
};

void Release(NorvaneImage* self) { delete reinterpret_cast<OwnedImage*>(self); }

std::string Head(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string head(256, '\0');
    in.read(head.data(), std::streamsize(head.size()));
    head.resize(std::size_t(in.gcount()));
    return head;
}

norvane::MemoryBitmapPtr Decode(const std::string& path) {
    // Only a regular file (links followed): reading a pipe or a device named like a picture
    // would wait for ever.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return nullptr;
    const std::string head = Head(path);
    if (head.empty()) return nullptr;
    const norvane::Sniffed sniffed = norvane::SniffFormat(head);
    switch (sniffed.format) {
        case norvane::Format::Heif: return norvane::DecodeHeif(path);
        case norvane::Format::JpegXl: return norvane::DecodeJpegXl(path);
        case norvane::Format::Jpeg2000: return norvane::DecodeJpeg2000(path, head);
        case norvane::Format::OpenExr: return norvane::DecodeOpenExr(path);
        case norvane::Format::Magick: return norvane::DecodeWithMagick(path, sniffed.coder);
        case norvane::Format::Unknown: break;
    }
    if (norvane::MemoryBitmapPtr raw = norvane::DecodeCameraRaw(path)) return raw;
    return norvane::LooksLikeTga(head) ? norvane::DecodeWithMagick(path, "TGA") : nullptr;
}

}  // namespace

extern "C" NORVANE_EXPORT NorvaneImage* load_image(const char16_t* path, void* /*factory*/) {
    if (!path) return nullptr;
    try {
        const std::string file = QFile::encodeName(QString::fromUtf16(path)).toStdString();
        norvane::MemoryBitmapPtr bitmap = Decode(file);
        // The stride travels as a 32-bit number.
        if (!bitmap || bitmap->Stride() > std::size_t(INT32_MAX)) return nullptr;
        auto* owned = new OwnedImage{};
        static_assert(offsetof(OwnedImage, image) == 0);
        owned->image.width = bitmap->GetSize().width;
        owned->image.height = bitmap->GetSize().height;
        owned->image.stride = std::int32_t(bitmap->Stride());
        owned->image.pixels = bitmap->Data();
        owned->image.release = &Release;
        owned->bitmap = std::move(bitmap);
        return &owned->image;
    } catch (...) {
        // Nothing a library throws may cross the C boundary: the file is simply not decoded.
        return nullptr;
    }
}
