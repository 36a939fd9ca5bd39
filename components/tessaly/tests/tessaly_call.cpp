// Calls one export of the staged association component, as a program of the product would:
//   tessaly_call SetDefaultImageViewer | UnInstall [VALUE] | SetAssociation RECORD | IsAssociationOK
// IsAssociationOK prints its answer. Exit code 2 when the library or the export is missing.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <QString>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    void* library = dlopen(TESSALY_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library) return 2;
    void* symbol = dlsym(library, argv[1]);
    if (!symbol) return 2;
    const std::string name = argv[1];
    if (name == "IsAssociationOK") {
        std::printf("%d\n", reinterpret_cast<int (*)()>(symbol)());
    } else if (name == "SetAssociation") {
        const QString record = QString::fromUtf8(argc > 2 ? argv[2] : "");
        reinterpret_cast<void (*)(const char16_t*)>(symbol)(reinterpret_cast<const char16_t*>(record.utf16()));
    } else {
        const int value = argc > 2 ? int(std::strtoul(argv[2], nullptr, 0)) : 0;
        reinterpret_cast<void (*)(int)>(symbol)(value);
    }
    dlclose(library);
    return 0;
}
