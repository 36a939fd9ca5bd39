#pragma once
// Finding the statistics component "Brindle.dll" (libBrindle.so).
#include <memory>

#include "platform/system/component_loader.h"

inline constexpr char kStatisticsComponent[] = "Brindle.dll";

// The component as loaded already in this process; otherwise the file in the program folder,
// or, when the program folder has none, the one in the folder above it. Null when none can be
// loaded (also when the program folder is not known). The caller keeps (and may cache) the
// result. Any thread.
std::unique_ptr<platform::Component> FindStatisticsComponent();
