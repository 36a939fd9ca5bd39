/*
 * Lets a lone console option end the process before the application object starts the log and
 * creates folders.
 */
#include "app/console_options.h"
#include "app/taviselapp.h"

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    int exitCode = 0;
    if (AnswerConsoleOption(arguments, stdout, &exitCode)) return exitCode;
    CTaviselApp app(argc, argv);
    return app.Run();
}
