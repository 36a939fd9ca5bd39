#include "integration/tessaly_exports.h"

#include "app/app_ids.h"
#include "platform/system/component_loader.h"

namespace integration {

namespace {
using IntExport = void (*)(int);
using RecordExport = void (*)(const char16_t*);
using QueryExport = int (*)();
}  // namespace

bool CallAssociationExport(const char* name, int argument) {
    platform::Component component(app_ids::kAssociationComponent);
    auto fn = component.Function<IntExport>(name);
    if (!fn) return false;
    fn(argument);
    return true;
}

bool CallSetAssociation(const QString& record) {
    platform::Component component(app_ids::kAssociationComponent);
    auto fn = component.Function<RecordExport>("SetAssociation");
    if (!fn) return false;
    fn(reinterpret_cast<const char16_t*>(record.utf16()));
    return true;
}

int CallIsAssociationOK() {
    platform::Component component(app_ids::kAssociationComponent);
    auto fn = component.Function<QueryExport>("IsAssociationOK");
    return fn ? fn() : 1;
}

}  // namespace integration
