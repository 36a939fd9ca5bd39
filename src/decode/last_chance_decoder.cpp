#include "decode/last_chance_decoder.h"

#include "decode/norvane_abi.h"

#include <QFileInfo>

#if __has_include("platform/system/component_loader.h")
#include "platform/system/component_loader.h"
#else
#include "platform/system/folders.h"

#include <dlfcn.h>

namespace platform {
// Until the shared component loader is in the tree: the same mapping of the design's file
// name to the library in the program folder.
inline QString ComponentPath(const QString& designName) {
    QString base = designName;
    if (base.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive)) base.chop(4);
    return ProgramFolder() + QStringLiteral("lib") + base + QStringLiteral(".so");
}
class Component {
public:
    explicit Component(const QString& designName)
        : m_handle(::dlopen(QFile::encodeName(ComponentPath(designName)).constData(), RTLD_NOW | RTLD_LOCAL)) {}
    ~Component() { if (m_handle) ::dlclose(m_handle); }
    template <typename Fn>
    Fn Function(const char* name) const { return m_handle ? reinterpret_cast<Fn>(::dlsym(m_handle, name)) : nullptr; }
private:
    void* m_handle;
};
}  // namespace platform
#endif

#if __has_include("platform/imaging/color_transform.h")
#include "platform/imaging/color_transform.h"
#define GLIMMORA_HAVE_COLOR_TRANSFORM 1
#endif

namespace decode {

imaging::MemoryBitmapPtr DecodeWithLastChanceComponent(const QString& path) {
    const QString library = platform::ComponentPath(QStringLiteral("Norvane.dll"));
    if (!QFileInfo::exists(library)) return nullptr;
    platform::Component component(QStringLiteral("Norvane.dll"));
    auto load = component.Function<NorvaneLoadImageFn>("load_image");
    if (!load) return nullptr;
    NorvaneImage* image = load(reinterpret_cast<const char16_t*>(path.utf16()), nullptr);
    if (!image) return nullptr;
    imaging::MemoryBitmapPtr bitmap;
    if (image->pixels && image->width > 0 && image->height > 0 && image->stride >= image->width * 4)
        bitmap = imaging::MemoryBitmap::CreateFromMemory(image->width, image->height, imaging::PixelFormat::BGRA32,
                                                         std::size_t(image->stride), image->pixels);
    // The object goes back to the library that made it, before the library is unloaded.
    if (image->release) image->release(image);
    return bitmap;
}

imaging::BitmapSourcePtr TransformColorsIfAvailable(const imaging::BitmapSourcePtr& source, const QByteArray& profile,
                                                    int direction) {
#ifdef GLIMMORA_HAVE_COLOR_TRANSFORM
    if (profile.isEmpty()) return source;
    return imaging::TransformColors(source, profile, direction);
#else
    return source;
#endif
}

}  // namespace decode
