/*
 * Both functions share one function-local owner, so a reference obtained before the release
 * dangles afterwards, even once a new list exists.
 */
#include "folder/folder_list_instance.h"

#include <memory>

namespace {
std::unique_ptr<CCurrentFolderImage>& Holder() {
    static std::unique_ptr<CCurrentFolderImage> list;
    return list;
}
}  // namespace

CCurrentFolderImage& GetCurrentFolderImage() {
    auto& list = Holder();
    if (!list) list = std::make_unique<CCurrentFolderImage>();
    return *list;
}

void ReleaseCurrentFolderImage() { Holder().reset(); }
