#pragma once
// Loads the product's own components from the program folder on demand.
// Components keep the names the rest of the code knows them by ("Tessaly.dll",
// "imaging\Pelorus.dll"); on this platform they are "libTessaly.so", "imaging/libPelorus.so".
#include <QString>
#include <memory>

namespace platform {

// Called after every component that loaded (its constructors have run), on the loading
// thread: the crash handler uses it to take back the signals outside code may have claimed.
void SetAfterComponentLoad(void (*hook)());

// The platform file name of a component: "imaging\Pelorus.dll" -> "imaging/libPelorus.so".
QString ComponentFileName(const QString& designName);
// The full path of a component in the program folder.
QString ComponentPath(const QString& designName);

// One loaded component; unloaded when destroyed. A missing library or symbol is not an error
// for the callers: they simply skip the call.
class Component {
public:
    explicit Component(const QString& designName);
    // The component's file in `folder` (a path ending in a slash) instead of the program folder.
    Component(const QString& designName, const QString& folder);
    // The component as this process has loaded it already (from whatever folder), with a
    // reference of its own; null when it is not loaded. Never loads anything.
    static std::unique_ptr<Component> AlreadyLoaded(const QString& designName);
    ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    bool IsLoaded() const { return m_handle != nullptr; }
    void* Symbol(const char* name) const;
    template <typename Fn>
    Fn Function(const char* name) const { return reinterpret_cast<Fn>(Symbol(name)); }
    void Unload();

private:
    Component() = default;
    void* m_handle = nullptr;
};

}  // namespace platform
