#pragma once
// The statistics component's wrapper object (its export "CreatePLibWrapper"), one per process:
// made on first use by a once-only initialiser, only when "Brindle.dll" lies in the program
// folder itself, and told (0, "glimmora", 0) at once; destroyed at exit by Destroy. Without the
// component or its export the object is absent and every call answers its default.
// Window thread.
#include <memory>

#include "platform/system/component_loader.h"

struct BrindleWrapper;

class CBrindleWrapper {
public:
    static CBrindleWrapper& Instance();
    // Releases the object (its slot 1); a later Instance makes a new one.
    static void Destroy();

    CBrindleWrapper();
    ~CBrindleWrapper();
    CBrindleWrapper(const CBrindleWrapper&) = delete;
    CBrindleWrapper& operator=(const CBrindleWrapper&) = delete;

    bool IsPresent() const { return m_object != nullptr; }
    // The quick-indexes flag the component keeps (slot 5); 1 without the object.
    int QuickIndexesFlag() const;
    // A new quick-indexes state (slot 4); nothing without the object.
    void SetQuickIndexes(int state);

private:
    std::unique_ptr<platform::Component> m_component;  // the object's code: loaded while it lives
    BrindleWrapper* m_object = nullptr;
};
