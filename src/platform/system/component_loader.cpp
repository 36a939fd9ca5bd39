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
    const int slash = name.lastIndexOf('/');
    const QString folder = name.left(slash + 1);
    QString base = name.mid(slash + 1);
    if (base.endsWith(".dll", Qt::CaseInsensitive)) base.chop(4);
    return folder + "lib" + base + ".so";
}

QString ComponentPath(const QString& designName) { return ProgramFolder() + ComponentFileName(designName); }

Component::Component(const QString& designName) {
    const QString path = ComponentPath(designName);
    // Only a file in the program folder is loaded, never one found on the library search path.
    if (!QFileInfo(path).isFile()) return;
    m_handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (void (*hook)() = g_afterLoad.load(); hook && m_handle) hook();
}

Component::~Component() { Unload(); }

void* Component::Symbol(const char* name) const { return m_handle ? ::dlsym(m_handle, name) : nullptr; }

void Component::Unload() {
    if (m_handle) ::dlclose(m_handle);
    m_handle = nullptr;
}

}  // namespace platform
