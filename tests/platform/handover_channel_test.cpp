#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/system/handover_channel.h"
#include "support/temp_root.h"

using namespace platform;

namespace {

// Runs the sender in a child process (the receiver needs this process's event loop)
// and returns what the child reports through its exit code.
template <typename F>
int SendFromChild(F send) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(send());
    int status = 0;
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (::waitpid(pid, &status, WNOHANG) == pid) break;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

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
        gotTag = tag;
        gotData = data;
        return qint64(7);
    });
    const int answer = SendFromChild([] {
        const auto peers = FindReceivers("IPC-43AF68E358C97DCF97C45EA164F_Always");
        if (peers.size() != 1) return 100 + int(peers.size());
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
    EXPECT_TRUE(FindMainWindows("GlimmoraMainFrameClass-b1f78b3cc4bd764c").isEmpty());
    const int result = SendFromChild([] {
        const auto peers = FindMainWindows("GlimmoraMainFrameClass-b1f78b3cc4bd764c");
        QString caption;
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
        if (peers.isEmpty()) return 9;
        return int(SendHandover(peers[0], 0x22678201, QByteArray(1 << 20, 'x')));
    });
    EXPECT_EQ(big, 0);
    EXPECT_FALSE(called);

    // Nobody runs this process's event loop now: the sender must give up by itself.
    const auto self = HandoverPeer{::getpid(), receiver.SocketPath()};
    std::atomic<qint64> answer{-1};
    std::thread sender([&] { answer = SendHandover(self, 0x22678201, QByteArray("x\0", 2), 200); });
    sender.join();
    EXPECT_EQ(answer.load(), 0);
}

TEST(HandoverChannel, EndpointsOfDeadProcessesAreSkipped) {
    TempRoot root;
    const pid_t pid = ::fork();
    if (pid == 0) {
        App app;
        HandoverEndpoint e;
        e.ListenAsReceiver("43AF68E358C97DCF97C45EA164F");
        ::_exit(0);  // dies without closing: its socket file stays behind
    }
    ::waitpid(pid, nullptr, 0);
    EXPECT_TRUE(FindReceivers("43AF68E358C97DCF97C45EA164F").isEmpty());
}
