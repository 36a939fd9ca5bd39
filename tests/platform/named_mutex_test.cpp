/*
 * Checks that a named mutex can be seen, owned and released across process boundaries. Each test
 * first puts a TempRoot in place, then opens names in the test process or in forked children.
 * Children report back by exit code, or through a pipe when they have to stay alive holding the
 * mutex.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/system/named_mutex.h"
#include "support/temp_root.h"

using platform::IsMutexPresent;
using platform::NamedMutex;

namespace {
// Runs `body` in a child process and returns its exit code.
template <typename F>
int InChild(F body) {
    const pid_t pid = ::fork();
    // _exit runs no destructors or exit handlers, so the child leaves its copies of the parent's
    // objects, such as the TempRoot, alone. Only the low 8 bits reach the parent, so bodies return
    // 0 or 1.
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}  // namespace

TEST(NamedMutex, PresentWhileAnyHolderHasItOpen) {
    TempRoot root;
    EXPECT_FALSE(IsMutexPresent("Global\\GlimmoraTray-95745a12eeaa410d"));
    {
        NamedMutex m;
        bool existed = true;
        ASSERT_TRUE(m.Create("Global\\GlimmoraTray-95745a12eeaa410d", false, &existed));
        EXPECT_FALSE(existed);
        EXPECT_TRUE(IsMutexPresent("Global\\GlimmoraTray-95745a12eeaa410d"));
        EXPECT_EQ(InChild([] { return IsMutexPresent("Global\\GlimmoraTray-95745a12eeaa410d") ? 1 : 0; }), 1);
        // The flag starts as the opposite of the expected answer, so a 1 can only come from Create
        // finding the name already open.
        EXPECT_EQ(InChild([] {
                      NamedMutex other;
                      bool existed = false;
                      other.Create("Global\\GlimmoraTray-95745a12eeaa410d", false, &existed);
                      return existed ? 1 : 0;
                  }), 1);
    }
    EXPECT_FALSE(IsMutexPresent("Global\\GlimmoraTray-95745a12eeaa410d"));
}

TEST(NamedMutex, AHolderThatDiesReleasesIt) {
    TempRoot root;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        NamedMutex m;
        m.Create("GlimmoraMainExitMutex-ad756f18033b6ea0", true);
        char c = 'x';
        (void)!::write(fds[1], &c, 1);
        ::pause();
        ::_exit(0);
    }
    char c;
    // Blocks until the child has made its Create call, so the checks below cannot run too early.
    ASSERT_EQ(::read(fds[0], &c, 1), 1);
    EXPECT_TRUE(IsMutexPresent("GlimmoraMainExitMutex-ad756f18033b6ea0"));
    NamedMutex mine;
    ASSERT_TRUE(mine.Create("GlimmoraMainExitMutex-ad756f18033b6ea0"));
    EXPECT_FALSE(mine.Wait(50)) << "owned by the child";
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // SIGKILL lets the child run no cleanup, so this succeeds only if ownership ends with the
    // process.
    EXPECT_TRUE(mine.Wait(2000));
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(NamedMutex, OwnershipIsExclusiveAcrossProcessesAndWaitsTimeOut) {
    TempRoot root;
    NamedMutex m;
    ASSERT_TRUE(m.Create("GlimmoraMainSetFileAssociation-9c1a7e1574578709", true));
    EXPECT_TRUE(m.IsOwned());
    EXPECT_EQ(InChild([] {
                  NamedMutex other;
                  other.Create("GlimmoraMainSetFileAssociation-9c1a7e1574578709");
                  return other.Wait(30) ? 1 : 0;
              }), 0);
    // Gives up ownership while m stays open, so the second child's Wait succeeds.
    m.Release();
    EXPECT_EQ(InChild([] {
                  NamedMutex other;
                  other.Create("GlimmoraMainSetFileAssociation-9c1a7e1574578709");
                  return other.Wait(30) ? 1 : 0;
              }), 1);
}

TEST(NamedMutex, NamesCannotLeaveTheRuntimeFolder) {
    TempRoot root;
    const QString path = platform::MutexFilePath("../../etc/x", ".exists");
    EXPECT_TRUE(path.startsWith(root.path() + "/run/mutex-"));
    // The root prefix is cut off so that only the part after it is checked.
    EXPECT_FALSE(path.mid(root.path().size()).contains("/../"));
}
