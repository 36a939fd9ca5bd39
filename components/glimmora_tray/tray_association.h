#pragma once
// Calls into the association component (Tessaly), loaded from the program folder for each call
// and freed again. A missing component or export skips the call; results are ignored.
#include <QString>

namespace tray_association {

void CallIntExport(const char* exportName, int value);
// "SetAssociation" with an association record such as "|png:1|".
void SetAssociation(const QString& record);

}  // namespace tray_association
