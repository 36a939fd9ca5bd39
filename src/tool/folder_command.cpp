// glimmora-tool folder PATH: the pictures of PATH's folder in the order the viewer steps through
// them, with PATH's position first ("3/120"), through the folder list the viewer uses; one name
// a line, quoted where it must be (quoted_text.h).
#include "folder/current_folder_image.h"
#include "tool/quoted_text.h"
#include "tool/tool_commands.h"

namespace tool {

int Folder(const QStringList& args, std::FILE* out, std::FILE* err) {
    if (args.size() != 1) return kExitUsage;
    QStringList names;
    int index = -1;
    if (!folder::ListFolderInSteppingOrder(args[0], names, index)) {
        std::fprintf(err, "glimmora-tool: cannot list the folder of %s\n", QuotedForLine(args[0]).constData());
        return kExitUndecodable;
    }
    std::fprintf(out, "%d/%d\n", index + 1, int(names.size()));
    for (const QString& name : names) std::fprintf(out, "%s\n", QuotedForLine(name).constData());
    return kExitOk;
}

}  // namespace tool
