/*
 * Drives the viewer's end of the tray channel against a real peer, a missing one, a hung one and
 * raw socket bytes. In most cases ServerThread runs the tray's end on its own thread while the
 * test thread sends and pumps events, and Recorder listeners keep what arrives for comparison.
 * Delivery is asynchronous, so tests pump until a count is reached and, where extra messages would
 * be wrong, pump a little longer. For malformed frames a forked child plays the client, because
 * the receiving end needs this thread's event loop to answer.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ipc/channel.h"
#include "ipc/channel_impl.h"
#include "ipc/channel_listener.h"
#include "ipc/ipc_message.h"
#include "ipc/ipc_message_mgr.h"
#include "ipc/tray_messages.h"
#include "ipc/test_tray_end.h"
#include "log/log_utils.h"
#include "support/raw_socket.h"
#include "support/temp_root.h"

using namespace std::chrono_literals;

namespace {

using namespace test_tray_end;

// QCoreApplication keeps references to argc and argv, so both are static and live as long as it
// does. The object is created on the first call and is never deleted, which lets the tests share
// it.
QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "ipc_channel_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

class ChannelTest : public ::testing::Test {
protected:
    void SetUp() override { App(); }
    // TearDown runs before the fixture's members are destroyed, so the manager is gone before root
    // is, and the next test starts with a new one.
    void TearDown() override { CIPCMessageMgr::Destroy(); }
    TempRoot root;
};

TEST(ChannelNames, EndsAreNamedAfterTheChannelAndCutTo259Characters) {
    EXPECT_EQ(ipc_channel::ClientName(kChannel), "Glimmora.Client.MsgClass.ZuVID-be3d8fcf43482b49");
    EXPECT_EQ(ipc_channel::ServerName(kChannel), "Glimmora.Server.MsgClass.ZuVID-be3d8fcf43482b49");
    // The prefix counts towards the limit: 300 letters plus the prefix are cut to 259 characters
    // in total.
    const QString longName(300, 'x');
    EXPECT_EQ(ipc_channel::ClientName(longName).size(), 259);
    EXPECT_TRUE(ipc_channel::ServerName(longName).startsWith("Glimmora.Server.MsgClass.xxx"));
}

TEST_F(ChannelTest, ViewerMessagesReachTheTrayWithTheirPayloads) {
    ServerThread tray;
    // ServerThread's constructor waits for its ready flag, which is set after connected, so the
    // result is final here.
    ASSERT_TRUE(tray.connected);
    ASSERT_TRUE(CIPCMessageMgr::Instance().Connect());
    EXPECT_TRUE(tray_messages::SendFileTypeChoice("JPG", true));
    EXPECT_TRUE(tray_messages::SendFileTypeChoice(tray_messages::kWholeViewer, false));
    EXPECT_TRUE(tray_messages::SendQuickIndexes(true));
    EXPECT_TRUE(tray_messages::SendHotKey(0x444));
    EXPECT_TRUE(tray_messages::SendLockScreen(false));
    EXPECT_TRUE(tray_messages::SendLockScreenMinutes(15));
    EXPECT_TRUE(tray_messages::SendCompleteExit());
    // The recorder fills on the tray's thread, so a send that returned true does not yet mean the
    // count is complete on this side.
    ASSERT_TRUE(PumpUntil([&] { return tray.recorder.Seen().size() == 7; }));
    const auto seen = tray.recorder.Seen();
    // The extension was sent as "JPG" and arrives in lower case; the whole-viewer choice below
    // travels as the text "open".
    EXPECT_EQ(seen[0].text, "jpg");
    EXPECT_EQ(seen[0].ints, std::vector<int32_t>{1});
    EXPECT_EQ(seen[1].text, "open");
    EXPECT_EQ(seen[1].ints, std::vector<int32_t>{0});
    // Message type and integers in the order of the sends above. The two choices share type 4 and
    // differ in their value, and the complete exit carries no integers.
    const std::vector<std::pair<uint32_t, std::vector<int32_t>>> expected = {
        {4, {1}}, {4, {0}}, {1, {1}}, {3, {0x444}}, {5, {0}}, {6, {15}}, {2, {}}};
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].routing, 1);
        EXPECT_EQ(seen[i].type, expected[i].first) << i;
        EXPECT_EQ(seen[i].ints, expected[i].second) << i;
    }
}

TEST_F(ChannelTest, WithoutATraySendsAnswerFalseAndNothingWaits) {
    EXPECT_FALSE(tray_messages::SendQuickIndexes(true)) << "not connected";
    // Connecting succeeds without a tray, so the send below fails for want of a peer and not for
    // want of a connection.
    ASSERT_TRUE(CIPCMessageMgr::Instance().Connect());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(tray_messages::SendCompleteExit());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

TEST_F(ChannelTest, DeliveryFollowsTheRoutingId) {
    ServerThread tray;
    CChannel viewer;
    ASSERT_TRUE(viewer.Connect(kChannel, true));
    Recorder window(tray_messages::kRoutingViewer);
    Recorder other(7);
    viewer.AddListener(&window);
    viewer.AddListener(&other);
    PumpUntil([&] { return viewer.Impl()->IsPeerKnown(); });
    // Run pumps this thread's events while the work runs on the tray's thread. That matters
    // because the viewer's end lives here and has to take the messages while they are being sent.
    tray.Run([](CChannel& channel) {
        for (const auto& [routing, type] : std::vector<std::pair<int, unsigned>>{{2, 3}, {1, 2}, {0, 9}, {7, 2}, {2, 2}})
            EXPECT_TRUE(channel.Send(IPC::Message(routing, type, 2), false, false));
    });
    // Of the five messages, window (2) gets {2,3}, {0,9} and {2,2}, and other (7) gets {0,9} and
    // {7,2}. {1,2} matches neither listener.
    ASSERT_TRUE(PumpUntil([&] { return window.Seen().size() == 3 && other.Seen().size() == 2; }));
    // The counts are already reached; the extra time lets a wrongly routed message show up before
    // the lists are compared.
    PumpFor(100ms);
    const auto w = window.Seen();
    ASSERT_EQ(w.size(), 3u) << "routing ids 1 and 7 never reach the window";
    EXPECT_EQ(std::make_pair(w[0].routing, w[0].type), std::make_pair(2, 3u));
    EXPECT_EQ(std::make_pair(w[1].routing, w[1].type), std::make_pair(0, 9u));
    EXPECT_EQ(std::make_pair(w[2].routing, w[2].type), std::make_pair(2, 2u));
    const auto o = other.Seen();
    ASSERT_EQ(o.size(), 2u);
    EXPECT_EQ(o[0].type, 9u);
    EXPECT_EQ(o[1].routing, 7);
    // A broadcast also reached the tray's own listener; routed messages did not.
    ASSERT_TRUE(PumpUntil([&] { return !tray.recorder.Seen().empty(); }));
    EXPECT_EQ(tray.recorder.Seen().size(), 1u);
    EXPECT_EQ(tray.recorder.Seen()[0].type, 9u);
}

TEST_F(ChannelTest, QueuedSendsLeaveInOrderFromTheSenderThread) {
    ServerThread tray;
    CChannel viewer;
    ASSERT_TRUE(viewer.Connect(kChannel, true));
    // Each message carries its own index, so a swapped, lost or doubled one shows in the
    // comparison below. The message object dies at the end of each turn, while the queued send may
    // still be waiting.
    for (int i = 0; i < 20; ++i) {
        IPC::Message m(1, 6, 2);
        m.WriteInt(i);
        EXPECT_TRUE(viewer.Send(m, true, false));
    }
    ASSERT_TRUE(PumpUntil([&] { return tray.recorder.Seen().size() == 20; }));
    const auto seen = tray.recorder.Seen();
    for (int i = 0; i < 20; ++i) EXPECT_EQ(seen[size_t(i)].ints, std::vector<int32_t>{i});
}

TEST_F(ChannelTest, AListenerMayRemoveAnotherFromInsideItsCall) {
    CChannel viewer;
    ASSERT_TRUE(viewer.Connect(kChannel, true));
    auto first = std::make_unique<Recorder>(2);
    auto second = std::make_unique<Recorder>(2);
    // Listeners are called in pointer order, and the heap may place the two either way round.
    // Sorting them by address makes sure that the one doing the removing is called first.
    Recorder* earlier = first.get() < second.get() ? first.get() : second.get();
    Recorder* later = earlier == first.get() ? second.get() : first.get();
    viewer.AddListener(earlier);
    viewer.AddListener(later);
    // Recorder calls this while holding its own lock, so the callback must not call
    // earlier->Seen(), which would lock the same mutex again.
    earlier->onMessage = [&] {
        // The listener is taken off the channel before it is destroyed, so the channel's list
        // holds no pointer to freed memory. The delivery already under way must then skip it.
        viewer.RemoveListener(later);
        (later == first.get() ? first : second).reset();  // gone for good
    };
    // A broadcast with the wait flag reaches this end's listeners at once, in pointer order.
    EXPECT_FALSE(viewer.Send(IPC::Message(0, 5, 2), false, true)) << "no peer";
    EXPECT_EQ(earlier->Seen().size(), 1u);
}

TEST_F(ChannelTest, ClosingTheTrayIsNoticedWithinAboutASecond) {
    auto tray = std::make_unique<ServerThread>();
    CChannel viewer;
    ASSERT_TRUE(viewer.Connect(kChannel, true));
    Recorder window(2);
    viewer.AddListener(&window);
    // The tray was started before the viewer connected, so the peer is known at once and the watch
    // timer is already running.
    ASSERT_EQ(viewer.Impl()->WatchTimerId(), ipc_channel::kWatchTimerId);
    ASSERT_TRUE(viewer.Impl()->IsPeerKnown());
    // Longer than the second or so in which a closed tray is noticed, so a false alarm would have
    // time to appear.
    PumpFor(1100ms);
    EXPECT_FALSE(window.peerGone) << "the tray still runs";
    tray->Stop();
    // Stop() returns after the tray's thread has disconnected and ended, so the clock starts when
    // the peer is really gone.
    const auto gone = std::chrono::steady_clock::now();
    ASSERT_TRUE(PumpUntil([&] { return window.peerGone.load(); }, 3s));
    EXPECT_LT(std::chrono::steady_clock::now() - gone, 1500ms);
    EXPECT_FALSE(window.peerGoneShutdown);
    EXPECT_EQ(viewer.Impl()->WatchTimerId(), 0) << "watching stops for good";
    // A tray that comes back is still found by the next send.
    ServerThread again;
    EXPECT_TRUE(viewer.Send(IPC::Message(1, 2, 2), false, false));
    EXPECT_TRUE(PumpUntil([&] { return again.recorder.Seen().size() == 1; }));
}

TEST_F(ChannelTest, AFailedSendIsLoggedWhenTheIpcLogIsOn) {
    ServerThread tray;
    CChannel viewer;
    ASSERT_TRUE(viewer.Connect(kChannel, true));
    const QString logPath = root.path() + "/ipc.log";
    LogUtils::LoggerImpl::Instance().Init(logPath, QString(), true, false);
    // Larger than the channel carries: refused without being sent.
    IPC::Message big(1, 4, 2);
    // 70 * 1024 is 71680 bytes of text, which the message itself accepts; the refusal comes from
    // the channel.
    const std::string filler(70 * 1024, 'x');
    ASSERT_TRUE(big.WriteString(filler));
    // True tells that a peer was known, not that the message arrived; the log line and the empty
    // recorder below show that it did not.
    EXPECT_TRUE(viewer.Send(big, false, false)) << "the peer was known";
    LogUtils::LoggerImpl::Instance().End();
    LogUtils::LoggerImpl::Destroy();
    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The match stops at "error=", so the test does not depend on the error number that follows.
    EXPECT_TRUE(log.readAll().contains("[I][ 303][channelimpl] CChannelImpl::SendImpl, SendMessageTimeout failed, error="));
    EXPECT_TRUE(tray.recorder.Seen().empty());
}

TEST_F(ChannelTest, APeerThatNeverAnswersHoldsASendOnlyUntilTheTimeOut) {
    // An endpoint under the tray's name whose thread (this one) is busy sending: it accepts
    // the connection in the kernel but never reads or answers.
    platform::HandoverEndpoint hung;
    ASSERT_TRUE(hung.ListenAsReceiver(ipc_channel::ServerName(kChannel)));
    CChannel viewer;
    ASSERT_TRUE(viewer.Connect(kChannel, true));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(viewer.Send(IPC::Message(1, 2, 2), false, false)) << "a peer was known";
    const auto took = std::chrono::steady_clock::now() - start;
    // The two bounds bracket a time-out of about five seconds: a send that gives up early fails
    // the first, one that hangs on fails the second.
    EXPECT_GE(took, 4500ms);
    EXPECT_LT(took, 6000ms);
}

// ---- bad input at the socket ---------------------------------------------------------------


QByteArray Frame(quint32 tag, const QByteArray& body, qint64 claimedLength = -1) {
    // A frame is these five bytes, a four-byte tag, a four-byte length and the body, both numbers
    // little-endian. A 16-byte body thus gives 29 bytes. The explicit length 5 goes with the
    // array, and a negative claimedLength means the body's true size.
    QByteArray frame("GLH1\x01", 5);
    char field[4];
    qToLittleEndian(tag, field);
    frame.append(field, 4);
    qToLittleEndian(quint32(claimedLength < 0 ? body.size() : claimedLength), field);
    frame.append(field, 4);
    return frame + body;
}

// Used as a message body, the four fields are payload size, routing id, type and the packed flags,
// so {0, 2, 2, 0} is an empty message of type 2 for routing id 2.
QByteArray Fields(std::initializer_list<quint32> fields) {
    QByteArray out;
    for (quint32 f : fields) {
        char b[4];
        qToLittleEndian(f, b);
        out.append(b, 4);
    }
    return out;
}

// Runs `work` in a child process (this one keeps serving its sockets) and returns what it
// answered; -2 when the child could not report.
qint64 InChild(const std::function<qint64()>& work) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return -2;
    const pid_t pid = ::fork();
    // The child holds a copy of this thread alone, so the work must not rely on another thread. It
    // leaves through _exit, which skips the exit handlers and static destructors inherited from
    // the test program.
    if (pid == 0) {
        const qint64 answer = work();
        ::write(pipeFds[1], &answer, sizeof answer);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    int status = 0;
    // Polling with WNOHANG between events keeps the receiving end answering; a blocking wait would
    // stall the very socket the child is waiting on. The eight-byte answer fits into the pipe, so
    // the child can end before it is read.
    PumpUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
    qint64 answer = -2;
    // The parent has closed its own write end, so a child that died without answering gives end of
    // file here instead of a read that blocks forever.
    if (::read(pipeFds[0], &answer, sizeof answer) != sizeof answer) answer = -2;
    ::close(pipeFds[0]);
    return answer;
}

// Sends raw bytes on a new connection and returns the answer, -1 when the connection was closed
// without one, -3 when it could not connect.
qint64 SendRawNow(const QString& path, const QByteArray& bytes, bool closeEarly) {
    const int fd = ConnectTo(path);
    if (fd < 0) return -3;
    ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
    // Closing just the sending half tells the receiver that no more bytes will come, while an
    // answer could still be read.
    if (closeEarly) ::shutdown(fd, SHUT_WR);
    char buf[8];
    size_t got = 0;
    pollfd p{fd, POLLIN, 0};
    // The answer is eight bytes and may arrive in pieces, so reading goes on until it is complete.
    // Eight seconds of silence also end the loop, and an incomplete answer counts as -1.
    while (got < 8 && ::poll(&p, 1, 8000) > 0) {
        const ssize_t n = ::recv(fd, buf + got, 8 - got, 0);
        if (n <= 0) break;
        got += size_t(n);
    }
    ::close(fd);
    return got == 8 ? qFromLittleEndian<qint64>(buf) : -1;
}

qint64 SendRaw(const QString& path, const QByteArray& bytes, bool closeEarly) {
    return InChild([&] { return SendRawNow(path, bytes, closeEarly); });
}

TEST_F(ChannelTest, FramesThatAreNoMessageAreRefusedAndDeliverNothing) {
    CChannel viewer;
    ASSERT_TRUE(viewer.Connect(kChannel, true));
    Recorder window(2);
    Recorder everything(0);
    viewer.AddListener(&window);
    viewer.AddListener(&everything);
    const QString path = viewer.Impl()->OwnSocketPath();
    ASSERT_FALSE(path.isEmpty());
    struct Case {
        const char* name;
        QByteArray bytes;
        bool closeEarly;
        qint64 answer;  // -1: closed unanswered
    };
    // Answer 0 refuses a frame and 1 takes it. In the second case the message claims 64 payload
    // bytes and has none. In the fourth the body is 18 bytes long with no payload, so the header
    // is not a multiple of four. The truncated one promises 400 bytes, sends 16 and closes its
    // sending half.
    const std::vector<Case> cases = {
        {"three bytes of message", Frame(0x8888, QByteArray("\0\0\0", 3)), false, 0},
        {"payload size beyond the block", Frame(0x8888, Fields({64, 2, 2, 0})), false, 0},
        {"header of four bytes", Frame(0x8889, Fields({0})), false, 0},
        {"header not a multiple of four", Frame(0x8888, Fields({0, 2, 2, 0}) + "xy"), false, 0},
        {"length above the cap", Frame(0x8888, Fields({0, 2, 2, 0}), 64 * 1024 * 1024), false, 0},
        {"truncated before the promised length", Frame(0x8888, Fields({0, 2, 2, 0}), 400), true, -1},
        {"payload before the header", Fields({0, 2, 2, 0}) + Frame(0x8888, Fields({0, 2, 2, 0})), false, 0},
        {"an unknown tag is taken and ignored", Frame(0x1234, Fields({0, 2, 2, 0})), false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SendRaw(path, c.bytes, c.closeEarly), c.answer);
    }
    // Gives a late delivery the chance to appear, since an answer at the socket does not by itself
    // show what reached the listeners.
    PumpFor(100ms);
    EXPECT_TRUE(window.Seen().empty());
    EXPECT_TRUE(everything.Seen().empty());
    // The channel still works afterwards, and takes one frame per connection.
    EXPECT_EQ(SendRaw(path, Frame(0x8888, Fields({0, 2, 2, 0})) + Frame(0x8888, Fields({0, 2, 3, 0})), false), 1);
    // The two frames were sent back to back with types 2 and 3. Type 2 alone arrives, because what
    // follows the first frame on a connection is not read as another message.
    ASSERT_TRUE(PumpUntil([&] { return window.Seen().size() == 1; }));
    PumpFor(100ms);
    EXPECT_EQ(window.Seen().size(), 1u);
    EXPECT_EQ(window.Seen()[0].type, 2u);
}

TEST_F(ChannelTest, ConnectionsOfAnotherUserAreRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    CChannel viewer;
    ASSERT_TRUE(viewer.Connect(kChannel, true));
    Recorder window(2);
    viewer.AddListener(&window);
    const QString path = viewer.Impl()->OwnSocketPath();
    // Open the folder and socket up, so only the peer check stands in the way.
    const QByteArray folder = QFile::encodeName(path.left(path.lastIndexOf('/')));
    const QByteArray top = QFile::encodeName(root.path());
    ASSERT_EQ(::chmod(top.constData(), 0755), 0);
    ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0666), 0);
    const QByteArray frame = Frame(0x8889, Fields({0, 2, 2, 0}));
    const qint64 answer = InChild([&]() -> qint64 {
        // The group must change first: once the user id is given up, the process may no longer
        // change its group. This happens in the child, so the test itself stays root and can
        // restore the folder modes.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) return -4;
        return SendRawNow(path, frame, false);
    });
    ::chmod(folder.constData(), 0700);
    ::chmod(top.constData(), 0700);
    // The value tells the causes apart: -3 would mean that the connection itself failed, and -4
    // that the child could not switch user.
    EXPECT_EQ(answer, -1) << "connected, then closed unanswered";
    PumpFor(100ms);
    EXPECT_TRUE(window.Seen().empty());
}

}  // namespace
