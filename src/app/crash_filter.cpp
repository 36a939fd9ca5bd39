#include "app/crash_filter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include "app/signal_safe_text.h"
#include "halvard.h"
#include "log/my_log.h"
#include "platform/system/folders.h"

extern char** environ;

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kPathSize = 4096;
// The handler's own frames are small (its buffers are static), but libc calls and a deep
// signal frame with the vector registers need room; a stack overflow needs all of it.
constexpr size_t kAltStackSize = 256 * 1024;
constexpr int kTextMax = 259;

// Everything the handler uses, made before any crash: the handler allocates nothing.
struct PreparedCrash {
    char candidates[CrashUploaderCandidates::kCount][kPathSize];
    char candidateFolders[CrashUploaderCandidates::kCount][kPathSize];
    char crashFolder[kPathSize];
    char program[kPathSize];
    char source[kTextMax * 4 + 1];
    char version[kTextMax * 4 + 1];
    int reportFlag;
    // The uploader's arguments: those known now, and room for the numbers known at the crash.
    char sourceArgument[sizeof source + 8];
    char versionArgument[sizeof version + 8];
    char reportArgument[32];
    char pepArgument[48];
    char pidArgument[32];
    char tidArgument[32];
    char* arguments[8];
    char** environment;
};

PreparedCrash g_prepared;
HalvardCrashPointers g_pointers;
char g_report[4096];
std::atomic<bool> g_crashing{false};
std::atomic<bool> g_installed{false};
// The handlers in place before ours (a sanitizer's, a preloaded library's), by signal: each
// still has its say after our report.
struct sigaction g_previous[NSIG];
bool g_hasPrevious[NSIG];
pid_t g_stackThread = 0;
void* g_altStack = nullptr;
std::mutex g_prepareLock;

void CopyText(char* target, size_t size, const QByteArray& text) {
    const size_t n = std::min(size - 1, size_t(text.size()));
    std::memcpy(target, text.constData(), n);
    target[n] = '\0';
}

void CopyText(char* target, size_t size, const char* prefix, const char* text) {
    SignalSafeText(target, size).Append(prefix).Append(text);
}

// A path is never cut: one too long to hold is left empty, and the handler skips it.
void CopyPath(char* target, const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    CopyText(target, kPathSize, size_t(native.size()) < kPathSize ? native : QByteArray());
}

QByteArray Utf8Cut(const QString& text) { return text.left(kTextMax).toUtf8(); }

// The environment as it is now, copied so that later changes (setenv frees nothing, but a
// library may replace environ itself) cannot leave the uploader with a broken one.
char** CopyEnvironment() {
    size_t count = 0;
    while (environ && environ[count]) ++count;
    char** copy = new char*[count + 1];
    for (size_t i = 0; i < count; ++i) copy[i] = ::strdup(environ[i]);
    copy[count] = nullptr;
    return copy;
}

void BuildArguments() {
    CopyText(g_prepared.sourceArgument, sizeof g_prepared.sourceArgument, "--src=", g_prepared.source);
    CopyText(g_prepared.versionArgument, sizeof g_prepared.versionArgument, "--ver=", g_prepared.version);
    SignalSafeText(g_prepared.reportArgument, sizeof g_prepared.reportArgument)
        .Append("--rep=")
        .SignedDecimal(g_prepared.reportFlag);
    char** a = g_prepared.arguments;
    a[0] = nullptr;  // the uploader's path, chosen at the crash
    a[1] = g_prepared.pepArgument;
    a[2] = g_prepared.pidArgument;
    a[3] = g_prepared.tidArgument;
    a[4] = g_prepared.sourceArgument;
    a[5] = g_prepared.versionArgument;
    a[6] = g_prepared.reportArgument;
    a[7] = nullptr;
}

void PreparePaths() {
    const CrashUploaderCandidates candidates = CrashUploaderPaths(platform::ProgramFolder());
    for (int i = 0; i < CrashUploaderCandidates::kCount; ++i) {
        CopyPath(g_prepared.candidates[i], candidates.paths[i]);
        CopyPath(g_prepared.candidateFolders[i], QFileInfo(candidates.paths[i]).absolutePath());
    }
    CopyPath(g_prepared.crashFolder, CrashFolder());
    const ssize_t n = ::readlink("/proc/self/exe", g_prepared.program, kPathSize - 1);
    g_prepared.program[n > 0 ? n : 0] = '\0';
}

bool SetUpAltStack() {
    if (!g_altStack) {
        const size_t page = size_t(::sysconf(_SC_PAGESIZE));
        void* block = ::mmap(nullptr, kAltStackSize + page, PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (block == MAP_FAILED) return false;
        // A guard page below it: an overflow of the handler faults instead of writing past it.
        ::mprotect(block, page, PROT_NONE);
        g_altStack = static_cast<char*>(block) + page;
    }
    stack_t stack {};
    stack.ss_sp = g_altStack;
    stack.ss_size = kAltStackSize;
    if (::sigaltstack(&stack, nullptr) != 0) return false;
    g_stackThread = ::gettid();
    return true;
}

// --- Inside the handler: async-signal-safe calls only from here to the handler's end. ---

// Ours or root's, and writable by nobody else: not by others, nor by a group other than our
// own (a private group of the user's own, as many systems give, is fine).
bool NobodyElseCanChange(const struct stat& st) {
    if (st.st_uid != ::getuid() && st.st_uid != 0) return false;
    if (st.st_mode & S_IWOTH) return false;
    return !(st.st_mode & S_IWGRP) || st.st_gid == ::getgid();
}

bool IsTrustedUploader(int i) {
    struct stat file {};
    struct stat folder {};
    if (::stat(g_prepared.candidates[i], &file) != 0 || !S_ISREG(file.st_mode)) return false;
    if (::stat(g_prepared.candidateFolders[i], &folder) != 0 || !S_ISDIR(folder.st_mode)) return false;
    return NobodyElseCanChange(file) && NobodyElseCanChange(folder);
}

const char* FindUploader() {
    for (int i = 0; i < CrashUploaderCandidates::kCount; ++i)
        if (g_prepared.candidates[i][0] && ::access(g_prepared.candidates[i], R_OK) == 0 && IsTrustedUploader(i))
            return g_prepared.candidates[i];
    return nullptr;
}

void FormatArgument(char* target, size_t size, const char* name, uint64_t value) {
    SignalSafeText(target, size).Append(name).Decimal(value);
}

// Starts the uploader and waits for it; its exit code, -1 when it did not run or end normally.
int RunUploader(const char* path) {
    g_prepared.arguments[0] = const_cast<char*>(path);
    // The child waits at this gate until the parent has named it as the one that may trace us.
    int gate[2] = {-1, -1};
    const bool gated = ::pipe2(gate, O_CLOEXEC) == 0;
    // _Fork runs no fork handlers and takes no locks, so a crash inside malloc cannot hang it.
    const pid_t child = ::_Fork();
    if (child == 0) {
        if (gated) {
            ::close(gate[1]);
            char c;
            while (::read(gate[0], &c, 1) < 0 && errno == EINTR) {
            }
        }
        ::execve(path, g_prepared.arguments, g_prepared.environment);
        ::_exit(127);
    }
    if (gated) ::close(gate[0]);
    if (child > 0) {
        // Yama's scope 1 lets only ancestors trace a process, and the uploader is our child.
        if (::prctl(PR_SET_PTRACER, child, 0, 0, 0) != 0) ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    }
    if (gated) {
        ssize_t written;
        do written = ::write(gate[1], "g", 1);
        while (written < 0 && errno == EINTR);
        ::close(gate[1]);
    }
    if (child < 0) return -1;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void WriteAll(int fd, const char* text, size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, text, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        length -= size_t(n);
    }
}

// The report the handler writes itself when the uploader gave none: "<seconds>-<pid>.dmp".
void WriteShortReport(int signal, const siginfo_t* info, const void* context) {
    if (!g_prepared.crashFolder[0]) return;
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    char path[kPathSize + 64];
    SignalSafeText(path, sizeof path)
        .Append(g_prepared.crashFolder)
        .Decimal(uint64_t(now.tv_sec))
        .Append("-")
        .Decimal(uint64_t(::getpid()))
        .Append(".dmp");
    // Appended: a report the uploader began under the same name is kept.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    SignalSafeText text(g_report, sizeof g_report);
    text.Append("Glimmora crash report (short: written by the viewer, the uploader wrote none)\n")
        .Append("source: ").Append(g_prepared.source)
        .Append("\nversion: ").Append(g_prepared.version)
        .Append("\nprogram: ").Append(g_prepared.program)
        .Append("\nprocess: ").Decimal(uint64_t(::getpid()))
        .Append("\nthread: ").Decimal(uint64_t(::gettid()))
        .Append("\ntime: ").Decimal(uint64_t(now.tv_sec))
        .Append("\nsignal: ").SignedDecimal(signal).Append(" (").Append(halvard_signal_name(signal)).Append(")")
        .Append("\ncode: ").SignedDecimal(info ? info->si_code : 0);
    // A fault has an address; a signal sent by a process (abort, kill) has a sender instead.
    if (info && info->si_code > 0 && signal != SIGABRT)
        text.Append("\nfault address: ").Hex(uint64_t(reinterpret_cast<uintptr_t>(info->si_addr)));
    else if (info)
        text.Append("\nsent by process: ").Decimal(uint64_t(info->si_pid));
    const uint64_t instruction = halvard_instruction_address(static_cast<const ucontext_t*>(context));
    text.Append("\ninstruction address: ").Hex(instruction).Append("\n");
    WriteAll(fd, text.Text(), text.Length());
    ::close(fd);
}

void CrashFilter(int signal, siginfo_t* info, void* context) {
    if (g_crashing.exchange(true)) {
        // Another thread's crash is being reported; that thread ends the process.
        for (;;) ::pause();
    }
    g_pointers.siginfo = uint64_t(reinterpret_cast<uintptr_t>(info));
    g_pointers.ucontext = uint64_t(reinterpret_cast<uintptr_t>(context));
    FormatArgument(g_prepared.pepArgument, sizeof g_prepared.pepArgument, "--pep=",
                   uint64_t(reinterpret_cast<uintptr_t>(&g_pointers)));
    FormatArgument(g_prepared.pidArgument, sizeof g_prepared.pidArgument, "--pid=", uint64_t(::getpid()));
    FormatArgument(g_prepared.tidArgument, sizeof g_prepared.tidArgument, "--tid=", uint64_t(::gettid()));

    const char* uploader = FindUploader();
    if (!uploader || RunUploader(uploader) != HALVARD_REPORTED) WriteShortReport(signal, info, context);

    if (signal > 0 && signal < NSIG && g_hasPrevious[signal]) {
        const struct sigaction& previous = g_previous[signal];
        ::sigaction(signal, &previous, nullptr);
        if (previous.sa_flags & SA_SIGINFO)
            previous.sa_sigaction(signal, info, context);
        else
            previous.sa_handler(signal);
    }

    // The default action and the signal again (blocked until we return): the process ends
    // with the signal it got, as it would have without us.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

// --- End of the handler's code. ---

struct sigaction OurAction() {
    struct sigaction action {};
    action.sa_sigaction = CrashFilter;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // A second fatal signal while we report ends the process at once instead of nesting.
    sigemptyset(&action.sa_mask);
    for (int signal : kFatalSignals) sigaddset(&action.sa_mask, signal);
    return action;
}

bool IsOurs(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) && action.sa_sigaction == CrashFilter;
}

}  // namespace

CrashUploaderCandidates CrashUploaderPaths(const QString& programFolder) {
    const auto parentOf = [](const QString& folder) {
        const QString clean = QDir::cleanPath(folder);
        const int slash = clean.lastIndexOf('/');
        return slash <= 0 ? QStringLiteral("/") : clean.left(slash);
    };
    const auto in = [](const QString& folder, const char* name) {
        return QDir::cleanPath(folder + '/' + QLatin1String(name));
    };
    const QString program = QDir::cleanPath(programFolder);
    const QString parent = parentOf(program);
    CrashUploaderCandidates c;
    c.paths[0] = in(program, "Halvard");
    c.paths[1] = in(program, "Utils/Halvard");
    c.paths[2] = in(parent, "Halvard");
    c.paths[3] = in(parent, "Utils/Halvard");
    c.paths[4] = in(parentOf(parent), "Halvard");
    return c;
}

QString CrashFolder() { return platform::DataFolder() + "temp/crash/"; }

QString ProgramFileVersion() {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(GLIMMORA_VERSION_MAJOR)
        .arg(GLIMMORA_VERSION_MINOR)
        .arg(GLIMMORA_VERSION_PATCH)
        .arg(GLIMMORA_VERSION_TWEAK);
}

long InstallCrashFilter() {
    {
        std::lock_guard guard(g_prepareLock);
        PreparePaths();
        if (!g_prepared.environment) g_prepared.environment = CopyEnvironment();
        BuildArguments();
    }
    bool ok = SetUpAltStack();
    const struct sigaction action = OurAction();
    for (int signal : kFatalSignals) {
        struct sigaction before {};
        ok = ::sigaction(signal, &action, &before) == 0 && ok;
        const bool handler = (before.sa_flags & SA_SIGINFO) ? before.sa_sigaction != nullptr
                                                            : before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN;
        if (!g_installed && handler && !IsOurs(before)) {
            g_previous[signal] = before;
            g_hasPrevious[signal] = true;
        }
    }
    g_installed = true;
    return ok ? 0 : kCrashFilterFailed;
}

void SetCrashInfo(const QString& source, int reportFlag, std::optional<QString> version) {
    std::lock_guard guard(g_prepareLock);
    CopyText(g_prepared.source, sizeof g_prepared.source, Utf8Cut(source));
    CopyText(g_prepared.version, sizeof g_prepared.version, Utf8Cut(version ? *version : ProgramFileVersion()));
    g_prepared.reportFlag = reportFlag;
    BuildArguments();
}

int ReassertCrashFilter() {
    if (!g_installed) return 0;
    int replaced = 0;
    const struct sigaction action = OurAction();
    for (int signal : kFatalSignals) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0 || IsOurs(current)) continue;
        if (::sigaction(signal, &action, nullptr) == 0) ++replaced;
    }
    if (::gettid() == g_stackThread) {
        stack_t stack {};
        if (::sigaltstack(nullptr, &stack) == 0 && (stack.ss_flags & SS_DISABLE)) SetUpAltStack();
    }
    if (replaced > 0)
        MYLOG_INFO(QStringLiteral("crash handler put back for %1 signal(s) taken over by loaded code").arg(replaced));
    return replaced;
}
