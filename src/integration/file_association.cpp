#include "integration/file_association.h"

#include "app_config.h"
#include "integration/tessaly_exports.h"
#include "platform/shell/mime_defaults.h"

namespace {
// The viewer's desktop entry, as the association component installs it.
constexpr const char* kViewerDesktopEntry = "glimmora.desktop";
}  // namespace

bool IsViewerChoiceFor(const QString& extension) {
    const QString program = platform::DefaultProgramFor(platform::MimeTypeForExtension(extension));
    return program.compare(QLatin1String(kViewerDesktopEntry), Qt::CaseInsensitive) == 0;
}

void SetDefaultViewer(bool on) {
    CAppConfig& config = CAppConfig::Instance();
    config.user_set_default_viewer = on;
    config.Save();
    if (on)
        integration::CallAssociationExport("SetDefaultImageViewer", 0);
    else
        integration::CallAssociationExport("UnInstall", integration::kCurrentUserKey);
}
