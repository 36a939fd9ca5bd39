#include "integration/brindle_module.h"

#include <QDir>
#include <QFileInfo>

#include "platform/system/folders.h"

std::unique_ptr<platform::Component> FindStatisticsComponent() {
    if (auto loaded = platform::Component::AlreadyLoaded(kStatisticsComponent)) return loaded;
    const QString program = platform::ProgramFolder();
    if (program.isEmpty()) return nullptr;
    QString folder = program;
    if (!QFileInfo(program + platform::ComponentFileName(kStatisticsComponent)).exists()) {
        QDir parent(program);
        if (!parent.cdUp()) return nullptr;
        folder = parent.absolutePath() + '/';
    }
    auto component = std::make_unique<platform::Component>(kStatisticsComponent, folder);
    return component->IsLoaded() ? std::move(component) : nullptr;
}
