#pragma once
// How the viewer calls the association component "Tessaly.dll" (components/tessaly/tessaly.h):
// loaded from the program folder for each call, the export called once, the library freed.
// A missing library or export skips the call. Any thread.
#include <QString>

namespace integration {

// The value the component takes for "the current user".
inline constexpr int kCurrentUserKey = int(0x80000001u);

// Calls an export taking one 32-bit value ("SetDefaultImageViewer", "UnInstall"); false when skipped.
bool CallAssociationExport(const char* name, int argument);
// Calls "SetAssociation" with the association record; false when skipped.
bool CallSetAssociation(const QString& record);
// "IsAssociationOK" (): its answer, or 1 when the export cannot be called.
int CallIsAssociationOK();

}  // namespace integration
