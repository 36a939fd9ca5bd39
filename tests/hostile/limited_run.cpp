/*
 * Starts the tool as a child, polls it until it ends or the deadline passes, then turns its wait
 * status and resource usage into a LimitedRun. The argument strings are built before the fork,
 * leaving the child only the limit and the exec. A failed fork or wait returns the defaults: not
 * exited, no signal, not timed out.
 */
#include "hostile/limited_run.h"

#include <QFile>

#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hostile {

bool UnderSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

LimitedRun RunToolLimited(const QStringList& args, std::uint64_t addressSpaceBytes, int timeoutSeconds) {
    const QByteArray program = QFile::encodeName(QStringLiteral(GLIMMORA_STAGE_DIR "/glimmora-tool"));
    std::vector<QByteArray> storage{program};
    for (const QString& a : args) storage.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    // These pointers lead into `storage`, which must stay unchanged until the exec.
    for (QByteArray& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);

    LimitedRun run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) return run;
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        if (addressSpaceBytes > 0) {
            rlimit limit{rlim_t(addressSpaceBytes), rlim_t(addressSpaceBytes)};
            setrlimit(RLIMIT_AS, &limit);
        }
        execv(argv[0], argv.data());
        // Reached only when execv fails; _exit skips the exit handlers and stdio buffers inherited
        // from the parent, which sees exit code 127.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    const auto deadline = start + std::chrono::seconds(timeoutSeconds);
    for (;;) {
        // Returns 0 while the child still runs, which lets the loop check the deadline.
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) break;
        if (done < 0) return run;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Blocks until the killed child is reaped, so no zombie stays and `usage` is filled.
            wait4(pid, &status, 0, &usage);
            run.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakRssKb = usage.ru_maxrss;
    if (!run.timedOut && WIFEXITED(status)) {
        run.exited = true;
        run.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        // A timed-out run normally lands here too, with SIGKILL as its signal.
        run.signal = WTERMSIG(status);
    }
    return run;
}

}  // namespace hostile
