// The wrapper object of CreatePLibWrapper: a table of functions in slot order, the quick-indexes
// flag kept in the data folder's "brindle.ini".
#include <string>

#include "brindle.h"
#include "platform/system/folders.h"
#include "platform/system/profile_file.h"

namespace {

struct Wrapper {
    BrindleWrapper face;  // first, so the object's address is the caller's pointer
    std::string product;
    int flags = -1;
};

Wrapper* Self(BrindleWrapper* object) { return reinterpret_cast<Wrapper*>(object); }

QString StoreFile() { return platform::DataFolder() + QStringLiteral("brindle.ini"); }
const QString kSection = QStringLiteral("wrapper");
const QString kQuickIndexesKey = QStringLiteral("quick_indexes");

int Initialise(BrindleWrapper* object, int flags, const char* product, int) {
    Self(object)->flags = flags;
    Self(object)->product = product ? product : "";
    return 1;
}

void Release(BrindleWrapper* object) { delete Self(object); }

const char* ProductName(BrindleWrapper* object) { return Self(object)->product.c_str(); }

int Flags(BrindleWrapper* object) { return Self(object)->flags; }

void SetQuickIndexes(BrindleWrapper*, int on) {
    platform::MakeFolder(platform::DataFolder());
    platform::WriteProfileString(kSection, kQuickIndexesKey, on ? QStringLiteral("1") : QStringLiteral("0"),
                                 StoreFile());
}

int QuickIndexes(BrindleWrapper*) {
    const QString stored = platform::GetProfileString(kSection, kQuickIndexesKey, QString(), 16, StoreFile());
    return stored == QLatin1String("0") ? 0 : 1;
}

constexpr BrindleWrapperSlots kSlots = {Initialise, Release, ProductName, Flags, SetQuickIndexes, QuickIndexes};

}  // namespace

extern "C" BRINDLE_EXPORT BrindleWrapper* CreatePLibWrapper(void) {
    auto* wrapper = new Wrapper;
    wrapper->face.table = &kSlots;
    return &wrapper->face;
}
