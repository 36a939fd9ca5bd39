/*
 * Asks an optional component library to decode the picture and keeps only a copy of the pixels.
 * The component's image object lives from the load call to its own release callback, so the
 * returned bitmap does not depend on the library staying loaded.
 */
#include "decode/last_chance_decoder.h"

#include "decode/norvane_abi.h"
#include "platform/system/component_loader.h"

#include <QFileInfo>

namespace decode {

imaging::MemoryBitmapPtr DecodeWithLastChanceComponent(const QString& path) {
    const QString library = platform::ComponentPath(QStringLiteral("Norvane.dll"));
    if (!QFileInfo::exists(library)) return nullptr;
    platform::Component component(QStringLiteral("Norvane.dll"));
    auto load = component.Function<NorvaneLoadImageFn>("load_image");
    if (!load) return nullptr;
    NorvaneImage* image = load(reinterpret_cast<const char16_t*>(path.utf16()), nullptr);
    if (!image) return nullptr;
    // Stays null when the check below rejects the size, stride or pixels; the object is still
    // handed back in that case.
    imaging::MemoryBitmapPtr bitmap;
    if (image->pixels && image->width > 0 && image->height > 0 && image->stride >= image->width * 4)
        bitmap = imaging::MemoryBitmap::CreateFromMemory(image->width, image->height, imaging::PixelFormat::BGRA32,
                                                         std::size_t(image->stride), image->pixels);
    // The object goes back to the library that made it, before the library is unloaded.
    if (image->release) image->release(image);
    return bitmap;
}

}  // namespace decode
