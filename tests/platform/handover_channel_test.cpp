/*
 * Checks the local socket channel through which one process finds another by name and hands it a
 * tag with some bytes, getting a number back. The receiver lives in the test process and answers
 * from its event loop, so senders run in forked children and their results come back as exit
 * codes. While a child works, the parent has to keep processing events, or both would wait for
 * each other. Other children hold connections that send nothing or only part of a request, to test
 * the receiver's cap and time-out. Each test first makes its temporary folder, and the processes
 * of a test find each other through the folders set in the environment they share.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QtEndian>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/system/handover_channel.h"
#include "support/raw_socket.h"
#include "support/temp_root.h"

using namespace platform;

namespace {

// Runs the sender in a child process (the receiver needs this process's event loop)
// and returns what the child reports through its exit code.
template <typename F>
int SendFromChild(F send) {
    const pid_t pid = ::fork();
    // _exit skips destructors and exit handlers. The child holds copies of the parent's objects,
    // and an ordinary exit could clean up things the parent still uses.
    if (pid == 0) ::_exit(send());
    int status = 0;
    for (;;) {
        // A blocking waitpid would stop the receiver from answering, and the child would wait for
        // that answer in turn.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (::waitpid(pid, &status, WNOHANG) == pid) break;
    }
    // An exit code keeps only 8 bits, so the children return small numbers from 0 to 255. A child
    // ended by a signal gives -1, which none of them can return.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the event loop until `done`; the bound only keeps a broken build from hanging.
bool PumpUntil(const std::function<bool()>& done) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // The condition is tested before the clock, so one that already holds succeeds at once without
    // processing events.
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

bool Readable(int fd) {
    // The zero time-out makes this a look without waiting. poll also counts a hang-up or an error
    // as an event, so a connection closed by the other end is readable too, which ClosedByPeer
    // relies on.
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

// Open sockets appear in this folder as links without a real target, which Qt lists only with the
// System filter. The number has meaning only against an earlier count.
int OpenFdCount() { return int(QDir("/proc/self/fd").entryList(QDir::System | QDir::NoDotAndDotDot).size()); }


// How a stuck client behaves after connecting.
enum class Stuck { Silent, HalfAHeader, HalfAPayload };

// The full header has 13 bytes: 5 to open it, 4 for the tag 0x22678201 and 4 for the length, both
// with the low byte first. Half a header is 7 of these. Half a payload is the header plus 10
// bytes, 23 in all, where the length promises 100. Silent sends nothing. MSG_NOSIGNAL turns a
// write to a closed connection into an error instead of a signal that ends the child.
void Misbehave(int fd, Stuck how) {
    QByteArray header("GLH1\x01", 5);
    header.append("\x01\x82\x67\x22", 4);
    char length[4];
    qToLittleEndian(quint32(100), length);
    header.append(length, 4);
    if (how == Stuck::HalfAHeader) ::send(fd, header.constData(), 7, MSG_NOSIGNAL);
    if (how == Stuck::HalfAPayload) ::send(fd, (header + QByteArray(10, 'x')).constData(), 23, MSG_NOSIGNAL);
}

// True when the other end closed the connection.
bool ClosedByPeer(int fd) {
    // Nothing to read means the connection is still open. Reading 0 bytes is an ordinary close; a
    // reset is what a local socket reports when the other end closed with unread bytes, as can
    // happen to the clients that sent half a request.
    if (!Readable(fd)) return false;
    char c;
    const ssize_t n = ::recv(fd, &c, 1, MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno == ECONNRESET);
}

// A child that holds stuck connections to `path`: it reports when they are open, then, once
// released (or at once when `untilClosed`), how many the receiver has closed.
class StuckClients {
public:
    // The child never leaves this constructor: it does its work here and ends with _exit. The
    // parent returns right after the fork, also when the fork failed, and NextReport then gives
    // nullopt.
    StuckClients(const QString& path, int count, bool untilClosed) {
        if (::pipe(m_ready) != 0 || ::pipe(m_release) != 0) return;
        m_pid = ::fork();
        if (m_pid != 0) return;
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        // Raised after the fork, so only the child's limit changes. For 1500 connections it asks
        // for 1564 descriptors, or the hard limit if that is lower.
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, rlim_t(count) + 64);
        ::setrlimit(RLIMIT_NOFILE, &limit);
        std::vector<int> fds;
        for (int i = 0; i < count; ++i) {
            const int fd = ConnectTo(path);
            if (fd < 0) break;
            // The three kinds take turns, so 12 connections give four of each.
            Misbehave(fd, Stuck(i % 3));
            fds.push_back(fd);
        }
        // A failed connect ends the loop early, so this first report may be lower than `count` and
        // the tests must compare with it.
        const qint32 opened = qint32(fds.size());
        ::write(m_ready[1], &opened, sizeof opened);
        int closed = 0;
        if (untilClosed) {
            // A connection the receiver closed stays readable, so each round counts them all.
            for (int round = 0; round < 12000 && closed < opened; ++round) {  // a minute at most
                closed = 0;
                for (int fd : fds) closed += ClosedByPeer(fd) ? 1 : 0;
                if (closed < opened) ::usleep(5000);
            }
        } else {
            // Blocks until Release writes its byte, which keeps the connections open for as long
            // as the test needs them.
            char c;
            (void)::read(m_release[0], &c, 1);
            for (int fd : fds) closed += ClosedByPeer(fd) ? 1 : 0;
        }
        ::write(m_ready[1], &closed, sizeof closed);
        ::_exit(0);
    }
    ~StuckClients() {
        if (m_pid > 0) {
            // Release has to come before the wait: the child may be blocked on its pipe, and since
            // it holds a copy of the write end itself, closing the parent's end would not wake it.
            Release();
            int status = 0;
            // Reaps the child with the event loop running, because a child in the `untilClosed`
            // mode waits for the receiver to close connections.
            PumpUntil([&] { return ::waitpid(m_pid, &status, WNOHANG) == m_pid; });
        }
        for (int fd : {m_ready[0], m_ready[1], m_release[0], m_release[1]})
            if (fd >= 0) ::close(fd);
    }
    // Waits (running the receiver's event loop) for the child's next report.
    std::optional<int> NextReport() {
        // The parent also keeps the write end of this pipe open, so a child that died without
        // reporting gives no end of file; the bound in PumpUntil then ends the wait.
        if (m_pid <= 0 || !PumpUntil([&] { return Readable(m_ready[0]); })) return std::nullopt;
        qint32 value = -1;
        if (::read(m_ready[0], &value, sizeof value) != sizeof value) return std::nullopt;
        return value;
    }
    void Release() {
        // A test may release the child itself and the destructor does it again, so only the first
        // call writes.
        if (m_released) return;
        m_released = true;
        const char c = 1;
        (void)::write(m_release[1], &c, 1);
    }

private:
    pid_t m_pid = -1;
    int m_ready[2] = {-1, -1};
    int m_release[2] = {-1, -1};
    bool m_released = false;
};

// QCoreApplication keeps references to argc and argv, so they are members beside it, and they
// stand before `app` because members are initialised in the order of declaration.
struct App {
    int argc = 1;
    char arg0[8] = "test";
    char* argv[1] = {arg0};
    QCoreApplication app{argc, argv};
};

}  // namespace

TEST(HandoverChannel, DeliversTagAndBytesAndReturnsTheAnswer) {
    TempRoot root;
    App app;
    HandoverEndpoint receiver;
    ASSERT_TRUE(receiver.ListenAsReceiver("IPC-43AF68E358C97DCF97C45EA164F_Always"));
    quint32 gotTag = 0;
    QByteArray gotData;
    receiver.SetDataHandler([&](quint32 tag, const QByteArray& data) {
        // The handler runs inside SendFromChild, while that pumps events, so both values are set
        // by the time it returns. The handler's own result becomes the sender's answer.
        gotTag = tag;
        gotData = data;
        return qint64(7);
    });
    const int answer = SendFromChild([] {
        const auto peers = FindReceivers("IPC-43AF68E358C97DCF97C45EA164F_Always");
        // Codes from 100 up mean the lookup went wrong and tell how many receivers it found: 100
        // is none, 102 is two.
        if (peers.size() != 1) return 100 + int(peers.size());
        // The length 6 includes the closing zero byte, which must arrive like the others.
        return int(SendHandover(peers[0], 0x22678201, QByteArray("hello\0", 6)));
    });
    EXPECT_EQ(answer, 7);
    EXPECT_EQ(gotTag, 0x22678201u);
    EXPECT_EQ(gotData, QByteArray("hello\0", 6));
}

TEST(HandoverChannel, OwnEndpointsAreNotPeersAndCaptionsAreAnswered) {
    TempRoot root;
    App app;
    HandoverEndpoint window;
    ASSERT_TRUE(window.ListenAsMainWindow("GlimmoraMainFrameClass-b1f78b3cc4bd764c"));
    window.SetCaptionProvider([] { return QString::fromUtf8("Glimmora — 看图"); });
    // The endpoint is listening, yet a search from its own process leaves it out. The child below
    // has another process id and does find it.
    EXPECT_TRUE(FindMainWindows("GlimmoraMainFrameClass-b1f78b3cc4bd764c").isEmpty());
    const int result = SendFromChild([] {
        const auto peers = FindMainWindows("GlimmoraMainFrameClass-b1f78b3cc4bd764c");
        QString caption;
        // 2 stands for a failed search or query and 3 for a wrong caption. The caption has
        // characters outside ASCII, so a faulty text conversion would show.
        if (peers.size() != 1 || !QueryCaption(peers[0], caption)) return 2;
        return caption == QString::fromUtf8("Glimmora — 看图") ? 0 : 3;
    });
    EXPECT_EQ(result, 0);
}

TEST(HandoverChannel, OversizedPayloadsAreRefusedAndAHungPeerTimesOut) {
    TempRoot root;
    App app;
    HandoverEndpoint receiver;
    ASSERT_TRUE(receiver.ListenAsReceiver("43AF68E358C97DCF97C45EA164F"));
    bool called = false;
    receiver.SetDataHandler([&](quint32, const QByteArray&) {
        called = true;
        return qint64(1);
    });
    const int big = SendFromChild([] {
        const auto peers = FindReceivers("43AF68E358C97DCF97C45EA164F");
        // Not 0, because 0 is the refusal this test expects.
        if (peers.isEmpty()) return 9;
        return int(SendHandover(peers[0], 0x22678201, QByteArray(1 << 20, 'x')));
    });
    EXPECT_EQ(big, 0);
    EXPECT_FALSE(called);

    // Nobody runs this process's event loop now: the sender must give up by itself.
    const auto self = HandoverPeer{::getpid(), receiver.SocketPath()};
    // Starts at -1 so that a 0 afterwards must have come from SendHandover.
    std::atomic<qint64> answer{-1};
    // join blocks the main thread, so the receiver can neither read nor answer, and the sender's
    // own limit of 200 has to end the call. The peer is put together by hand since a search skips
    // this process.
    std::thread sender([&] { answer = SendHandover(self, 0x22678201, QByteArray("x\0", 2), 200); });
    sender.join();
    EXPECT_EQ(answer.load(), 0);
}

TEST(HandoverChannel, EndpointsOfDeadProcessesAreSkipped) {
    TempRoot root;
    // The application object is made in the child alone, after the fork. The folder already exists
    // by then, so both processes look in the same place.
    const pid_t pid = ::fork();
    if (pid == 0) {
        App app;
        HandoverEndpoint e;
        e.ListenAsReceiver("43AF68E358C97DCF97C45EA164F");
        ::_exit(0);  // dies without closing: its socket file stays behind
    }
    ::waitpid(pid, nullptr, 0);
    // The child has been reaped by now, so its process id no longer exists although its socket
    // file does.
    EXPECT_TRUE(FindReceivers("43AF68E358C97DCF97C45EA164F").isEmpty());
}

TEST(HandoverChannel, StuckConnectionsNeitherUseUpTheReceiverNorShutOutAHandover) {
    TempRoot root;
    App app;
    HandoverEndpoint receiver;
    ASSERT_TRUE(receiver.ListenAsReceiver("43AF68E358C97DCF97C45EA164F"));
    receiver.SetRequestTimeout(120000);  // no stuck client times out here: only the cap protects
    // Only the payload of the real sender gives 7, so no other request can be mistaken for it.
    receiver.SetDataHandler([](quint32, const QByteArray& data) { return data == "real" ? qint64(7) : qint64(1); });
    // Taken before the stuck clients exist, so that it can serve as the base for the count below.
    const int before = OpenFdCount();

    StuckClients stuck(receiver.SocketPath(), 1500, false);
    const std::optional<int> opened = stuck.NextReport();
    ASSERT_TRUE(opened.has_value());
    EXPECT_GE(*opened, 1000) << "the child could not open enough connections to mean anything";
    // Lets the receiver take in connections that still wait in its queue before they are counted.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_LE(receiver.OpenRequestCount(), kHandoverMaxOpenRequests);
    // The 4 extra descriptors are this process's ends of the two pipes in StuckClients, opened
    // after `before` was taken.
    EXPECT_LE(OpenFdCount(), before + kHandoverMaxOpenRequests + 4);

    // While every stuck client still holds its connection, a real sender is answered.
    const int answer = SendFromChild([] {
        const auto peers = FindReceivers("43AF68E358C97DCF97C45EA164F");
        return peers.size() == 1 ? int(SendHandover(peers[0], 0x22678201, "real")) : 100;
    });
    EXPECT_EQ(answer, 7);
    // The clients count their closed connections only now, after the handover, so they held on to
    // the others throughout it.
    stuck.Release();
    const std::optional<int> closed = stuck.NextReport();
    ASSERT_TRUE(closed.has_value());
    EXPECT_GE(*closed, *opened - kHandoverMaxOpenRequests) << "the oldest stuck ones make room";
}

TEST(HandoverChannel, ConnectionsThatSendNothingOrHalfARequestAreClosedAtTheTimeOut) {
    TempRoot root;
    App app;
    HandoverEndpoint receiver;
    ASSERT_TRUE(receiver.ListenAsReceiver("43AF68E358C97DCF97C45EA164F"));
    // Set before the clients connect, so the short limit is in force for all of them.
    receiver.SetRequestTimeout(200);
    bool called = false;
    receiver.SetDataHandler([&](quint32, const QByteArray&) {
        called = true;
        return qint64(1);
    });
    const int count = 12;  // below the cap: only the time-out can close them
    // In this mode the child needs no release: it keeps counting until the receiver has closed
    // every connection, then reports.
    StuckClients stuck(receiver.SocketPath(), count, true);
    EXPECT_EQ(stuck.NextReport(), count);
    EXPECT_EQ(stuck.NextReport(), count) << "every stuck connection is closed by the receiver";
    // The client may notice the close before the receiver has dropped its own record, so this
    // count is waited for.
    EXPECT_TRUE(PumpUntil([&] { return receiver.OpenRequestCount() == 0; }));
    EXPECT_FALSE(called);
}

TEST(HandoverChannel, ASocketPathLongerThanASocketAddressStillWorks) {
    TempRoot root;
    App app;
    // The two folder names with their slashes add 122 characters, more than the 108 bytes a Linux
    // socket address holds. The variable is set before listening, and the child inherits it.
    const QString deep = root.path() + "/" + QString(60, 'd') + "/" + QString(60, 'e');
    qputenv("GLIMMORA_ROOT", QFile::encodeName(deep));
    HandoverEndpoint receiver;
    ASSERT_TRUE(receiver.ListenAsMainWindow("GlimmoraMainFrameClass-b1f78b3cc4bd764c"));
    // Makes sure the path really is too long; otherwise the test would pass without touching the
    // case it is about.
    ASSERT_GT(QFile::encodeName(receiver.SocketPath()).size(), qsizetype(sizeof(sockaddr_un::sun_path)));
    EXPECT_TRUE(receiver.SocketPath().startsWith(deep + "/run/"));
    receiver.SetDataHandler([](quint32, const QByteArray& data) { return qint64(data.size()); });
    receiver.SetCaptionProvider([] { return QStringLiteral("Glimmora"); });
    const int result = SendFromChild([] {
        const auto peers = FindMainWindows("GlimmoraMainFrameClass-b1f78b3cc4bd764c");
        QString caption;
        if (peers.size() != 1 || !QueryCaption(peers[0], caption) || caption != "Glimmora") return 2;
        // The handler answers with the payload's size, so five bytes give 5, distinct from the 2
        // for a failed search or caption.
        return int(SendHandover(peers[0], 0x22678201, "12345"));
    });
    EXPECT_EQ(result, 5);
}

TEST(HandoverChannel, TwoProcessesWithoutASessionFolderMeetInTheCacheFallback) {
    TempRoot scratch;
    // qgetenv returns an empty value both for an unset variable and for an empty one, so `had`
    // records which it was.
    const QByteArray saved[] = {qgetenv("XDG_RUNTIME_DIR"), qgetenv("XDG_CACHE_HOME"), qgetenv("HOME")};
    const bool had[] = {qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"), qEnvironmentVariableIsSet("XDG_CACHE_HOME"),
                        qEnvironmentVariableIsSet("HOME")};
    qunsetenv("GLIMMORA_ROOT");
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(scratch.path() + "/cache"));
    qputenv("HOME", QFile::encodeName(scratch.path() + "/home"));
    {
        // The inner block ends the endpoint and the application before the environment is put
        // back, so they see one set of folders for their whole life.
        App app;
        HandoverEndpoint receiver;
        ASSERT_TRUE(receiver.ListenAsReceiver("IPC-43AF68E358C97DCF97C45EA164F_Always"));
        EXPECT_TRUE(receiver.SocketPath().startsWith(scratch.path() + "/cache/glimmora-runtime-"))
            << receiver.SocketPath().toStdString();
        receiver.SetDataHandler([](quint32, const QByteArray&) { return qint64(9); });
        const int answer = SendFromChild([] {
            const auto peers = FindReceivers("IPC-43AF68E358C97DCF97C45EA164F_Always");
            return peers.size() == 1 ? int(SendHandover(peers[0], 0x22678201, "x")) : 100 + int(peers.size());
        });
        EXPECT_EQ(answer, 9);
    }
    // The order must match `saved` and `had` above, as the loop pairs the three by index.
    const char* names[] = {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "HOME"};
    for (int i = 0; i < 3; ++i) {
        if (had[i])
            qputenv(names[i], saved[i]);
        else
            qunsetenv(names[i]);
    }
}
