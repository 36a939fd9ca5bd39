#include "platform/system/component_loader.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>

#include <dlfcn.h>

#include "platform/system/folders.h"

namespace platform {
namespace {
std::atomic<void (*)()> g_afterLoad{nullptr};
}  // namespace

void SetAfterComponentLoad(void (*hook)()) { g_afterLoad = hook; }

QString ComponentFileName(const QString& designName) {
    QString name = designName;
    name.replace('\\', '/');
    // Without a slash this is -1, so the folder is empty and the base is the whole name.
    const int slash = name.lastIndexOf('/');
    const QString folder = name.left(slash + 1);
    QString base = name.mid(slash + 1);
    if (base.endsWith(".dll", Qt::CaseInsensitive)) base.chop(4);
    return folder + "lib" + base + ".so";
}

QString ComponentPath(const QString& designName) { return ProgramFolder() + ComponentFileName(designName); }

Component::Component(const QString& designName) : Component(designName, ProgramFolder()) {}

Component::Component(const QString& designName, const QString& folder) {
    const QString path = folder + ComponentFileName(designName);
    // Only a file of the named folder is loaded, never one found on the library search path.
    if (folder.isEmpty() || !QFileInfo(path).isFile()) return;
    m_handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (void (*hook)() = g_afterLoad.load(); hook && m_handle) hook();
}

std::unique_ptr<Component> Component::AlreadyLoaded(const QString& designName) {
    // By its file name alone, RTLD_NOLOAD finds a loaded library by the name it was loaded
    // under or its soname, and loads nothing when there is none.
    const QString name = ComponentFileName(designName);
    void* handle = ::dlopen(QFile::encodeName(name.mid(name.lastIndexOf('/') + 1)).constData(),
                            RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!handle) return nullptr;
    std::unique_ptr<Component> loaded(new Component());
    loaded->m_handle = handle;
    return loaded;
}

Component::~Component() { Unload(); }

void* Component::Symbol(const char* name) const { return m_handle ? ::dlsym(m_handle, name) : nullptr; }

void Component::Unload() {
    if (m_handle) ::dlclose(m_handle);
    m_handle = nullptr;
}

}  // namespace platform
