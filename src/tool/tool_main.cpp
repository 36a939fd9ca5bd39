// glimmora-tool render INPUT OUTPUT.png [--fit W H] [--zoom RATIO [--at X Y]] [--effect N]
// glimmora-tool info INPUT
// glimmora-tool folder PATH
// glimmora-tool save INPUT OUTPUT [--quality Q]
// glimmora-tool rotate INPUT cw|ccw
#include "app_config.h"
#include "tool/tool_commands.h"
#include "view_render/enhancement_hooks.h"
#include "view_render/thread_pool.h"

#include <QCoreApplication>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

void Usage(std::FILE* err) {
    std::fputs("usage: glimmora-tool render INPUT OUTPUT.png [--fit W H] [--zoom RATIO [--at X Y]] [--effect N]\n"
               "       glimmora-tool info INPUT\n"
               "       glimmora-tool folder PATH\n"
               "       glimmora-tool save INPUT OUTPUT [--quality Q]\n"
               "       glimmora-tool rotate INPUT cw|ccw\n", err);
}

// The settings store reports where it loaded from on the viewer's log, which echoes to
// standard output; the tool's standard output is its result, so that line goes nowhere.
void LoadSettingsQuietly() {
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && null >= 0) ::dup2(null, STDOUT_FILENO);
    CAppConfig::Instance();
    std::fflush(stdout);
    if (saved >= 0) {
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
    }
    if (null >= 0) ::close(null);
}

// Decoding libraries report damaged files on standard error themselves; the tool's contract is
// one line of its own per failure, so their chatter goes nowhere and ours to the saved stream.
std::FILE* TakeOverStandardError() {
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    std::FILE* ours = saved >= 0 ? ::fdopen(saved, "w") : nullptr;
    if (!ours) return stderr;
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDERR_FILENO);
        ::close(null);
    }
    return ours;
}

// Ends the background jobs on every way out of main, before the statics they use are gone.
struct ProcessPoolShutdown {
    ~ProcessPoolShutdown() { view_render::ShutdownProcessPool(); }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const ProcessPoolShutdown poolShutdown;
    std::FILE* err = TakeOverStandardError();
    QStringList args = app.arguments();
    args.removeFirst();
    if (args.isEmpty()) {
        Usage(err);
        return tool::kExitUsage;
    }
    const QString command = args.takeFirst();
    LoadSettingsQuietly();
    view_render::InstallEnhancementHooks();
    if (command == QLatin1String("render")) {
        const int rc = tool::Render(args, err);
        if (rc == tool::kExitUsage) Usage(err);
        return rc;
    }
    if (command == QLatin1String("folder")) {
        const int rc = tool::Folder(args, stdout, err);
        if (rc == tool::kExitUsage) Usage(err);
        return rc;
    }
    if (command == QLatin1String("save")) {
        const int rc = tool::Save(args, err);
        if (rc == tool::kExitUsage) Usage(err);
        return rc;
    }
    if (command == QLatin1String("rotate")) {
        const int rc = tool::Rotate(args, err);
        if (rc == tool::kExitUsage) Usage(err);
        return rc;
    }
    if (command == QLatin1String("info")) {
        const int rc = tool::Info(args, stdout, err);
        if (rc == tool::kExitUsage) Usage(err);
        return rc;
    }
    Usage(err);
    return tool::kExitUsage;
}
