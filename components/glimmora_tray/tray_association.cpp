/*
 * Looks up an export of the association component by name and calls it if it is there, with the
 * component held by a local object for the length of the call.
 */
#include "tray_association.h"

#include "app/app_ids.h"
#include "platform/system/component_loader.h"

namespace tray_association {
namespace {

using IntExport = void (*)(int);
using RecordExport = void (*)(const char16_t*);  // a NUL-terminated UTF-16 record

}  // namespace

void CallIntExport(const char* exportName, int value) {
    platform::Component association(app_ids::kAssociationComponent);
    if (auto fn = association.Function<IntExport>(exportName)) fn(value);
}

void SetAssociation(const QString& record) {
    platform::Component association(app_ids::kAssociationComponent);
    // The export is lent the string's own buffer, which is valid only while the record lives
    // unchanged.
    if (auto fn = association.Function<RecordExport>("SetAssociation"))
        fn(reinterpret_cast<const char16_t*>(record.utf16()));
}

}  // namespace tray_association
