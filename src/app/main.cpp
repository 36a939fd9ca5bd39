#include "app/taviselapp.h"

int main(int argc, char** argv) {
    CTaviselApp app(argc, argv);
    return app.Run();
}
