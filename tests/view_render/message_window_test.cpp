/*
 * Checks a message window whose handler runs on the thread that created it, whether messages are
 * posted or sent, and from that thread or another. Posted messages wait until the main thread
 * pumps; a send from a worker blocks it until the handler returns, ReplyMessage answers early, or
 * the window is destroyed. RecordingWindow notes what arrives and on which thread, so the tests
 * can compare order, parameters and answers. Since a blocked sender needs the main thread, a test
 * must pump or destroy the window before it joins the worker.
 */
#include <gtest/gtest.h>

#include "view_render/message_window.h"
#include "view_render/event_pump.h"
#include "support/exit_sequence.h"

#include <atomic>
#include <thread>
#include <vector>

namespace {

struct Received {
    std::uint32_t message;
    FCMsgParam wParam;
    FCMsgParam lParam;
    std::thread::id thread;
};

// Records each message before calling the optional hook, so a test can see from received that the
// handler was entered even while the hook is still busy.
class RecordingWindow : public FCMessageWindow {
public:
    FCMsgResult OnMessage(std::uint32_t message, FCMsgParam wParam, FCMsgParam lParam) override {
        received.push_back({message, wParam, lParam, std::this_thread::get_id()});
        if (onMessage) return onMessage(message);
        // Without a hook the answer is the sum of the parameters, so a sender can tell that both
        // arrived: 40 and 2 give 42, 5 and 6 give 11.
        return FCMsgResult(wParam + lParam);
    }
    std::vector<Received> received;
    std::function<FCMsgResult(std::uint32_t)> onMessage;
};

}  // namespace

TEST(MessageWindow, PostsFromAWorkerArriveInOrderOnTheWindowThread) {
    RecordingWindow window;
    window.Create(QStringLiteral("test"));
    const FCWindowHandle hwnd = window.GetSafeHwnd();
    ASSERT_NE(hwnd, 0u);
    EXPECT_TRUE(FCMessageWindow::IsWindow(hwnd));

    std::thread worker([hwnd] {
        // The negative second parameter, down to -2, checks that the sign survives the trip.
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(FCMessageWindow::PostMessage(hwnd, 0x81F6, i, -i));
    });
    // All three posts are done once the worker has ended, so the empty list on the next line shows
    // that they were queued and not handled on the worker.
    worker.join();
    EXPECT_TRUE(window.received.empty()) << "posted messages wait for the window thread's loop";
    ASSERT_TRUE(PumpUntil([&] { return window.received.size() == 3; }));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(window.received[i].message, 0x81F6u);
        EXPECT_EQ(window.received[i].wParam, i);
        EXPECT_EQ(window.received[i].lParam, -i);
        EXPECT_EQ(window.received[i].thread, std::this_thread::get_id());
    }
}

TEST(MessageWindow, SendOnTheSameThreadIsADirectCall) {
    RecordingWindow window;
    window.Create();
    // Answers without any pumping, because the handler is called directly.
    EXPECT_EQ(FCMessageWindow::SendMessage(window.GetSafeHwnd(), 0x8203, 40, 2), 42);
    ASSERT_EQ(window.received.size(), 1u);
    EXPECT_FALSE(FCMessageWindow::ReplyMessage(1)) << "no sender of another thread is waiting";
}

TEST(MessageWindow, SendFromAWorkerWaitsForTheWindowThreadsAnswer) {
    RecordingWindow window;
    window.Create();
    std::atomic<bool> returned{false};
    FCMsgResult result = 0;
    std::thread worker([&] {
        result = FCMessageWindow::SendMessage(window.GetSafeHwnd(), 0x81FA, 5, 6);
        returned = true;
    });
    // Must come before the join: the worker is blocked in its send until this thread pumps, so
    // joining first would hang.
    ASSERT_TRUE(PumpUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_EQ(result, 11);
    ASSERT_EQ(window.received.size(), 1u);
    EXPECT_EQ(window.received[0].thread, std::this_thread::get_id());
}

TEST(MessageWindow, ReplyLetsTheSenderGoOnBeforeTheHandlerEnds) {
    RecordingWindow window;
    window.Create();
    std::atomic<bool> senderReturned{false};
    bool sawSenderReturnInsideHandler = false;
    window.onMessage = [&](std::uint32_t) -> FCMsgResult {
        EXPECT_TRUE(FCMessageWindow::ReplyMessage(7));
        EXPECT_FALSE(FCMessageWindow::ReplyMessage(8)) << "only the first answer counts";
        // Pumps from inside the handler until the worker has gone on, which proves that the reply
        // released it while this call is still on the stack.
        sawSenderReturnInsideHandler = PumpUntil([&] { return senderReturned.load(); });
        // Comes too late to matter: the sender already has 7.
        return 99;
    };
    FCMsgResult result = 0;
    std::thread worker([&] {
        result = FCMessageWindow::SendMessage(window.GetSafeHwnd(), 0x8081, 0, 0);
        senderReturned = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return !window.received.empty(); }));
    worker.join();
    EXPECT_TRUE(sawSenderReturnInsideHandler);
    EXPECT_EQ(result, 7);
}

TEST(MessageWindow, DestroyedWindowRefusesAndReleasesWaitingSenders) {
    RecordingWindow window;
    window.Create();
    const FCWindowHandle hwnd = window.GetSafeHwnd();

    std::atomic<bool> aboutToSend{false};
    std::atomic<bool> returned{false};
    // Starts at -1 so that the 0 of a failed send can be told from a result that was never
    // written.
    FCMsgResult result = -1;
    std::thread worker([&] {
        aboutToSend = true;
        result = FCMessageWindow::SendMessage(hwnd, 0x8081, 1, 2);
        returned = true;
    });
    // Nothing is pumped: the send can only end because the window goes away.
    while (!aboutToSend) std::this_thread::yield();
    // The flag is set just before the send, so this gives the worker time to enter it and block.
    // Should the worker be slower, its send finds a dead handle and also gives 0.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(returned.load());
    window.Destroy();
    worker.join();
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(FCMessageWindow::IsWindow(hwnd));
    EXPECT_FALSE(FCMessageWindow::PostMessage(hwnd, 0x8081, 1, 2));
    EXPECT_EQ(FCMessageWindow::SendMessage(hwnd, 0x8081, 1, 2), 0);
    PumpPending();
    // The blocked send was released without its message ever reaching the handler.
    EXPECT_TRUE(window.received.empty());

    window.Create();
    EXPECT_NE(window.GetSafeHwnd(), hwnd) << "handles are never reused";
    EXPECT_FALSE(FCMessageWindow::IsWindow(0));
}

TEST(MessageWindow, RecreatingDropsWhatWasQueuedForTheOldWindow) {
    RecordingWindow window;
    window.Create();
    const FCWindowHandle old = window.GetSafeHwnd();
    ASSERT_TRUE(FCMessageWindow::PostMessage(old, 0x81F9, 1, 0));
    // Creating again without Destroy replaces the window, and the message with parameter 1 goes
    // with the old one.
    window.Create();
    ASSERT_TRUE(FCMessageWindow::PostMessage(window.GetSafeHwnd(), 0x81F9, 2, 0));
    PumpPending();
    ASSERT_EQ(window.received.size(), 1u);
    EXPECT_EQ(window.received[0].wParam, 2);
}

namespace {
// Deletes itself on its first message, as a window that closes itself would.
class SelfDeletingWindow : public FCMessageWindow {
public:
    explicit SelfDeletingWindow(int* messages) : m_messages(messages) {}
    FCMsgResult OnMessage(std::uint32_t, FCMsgParam, FCMsgParam) override {
        // Counts through a pointer to the test's variable, which is still there after the object
        // is gone. Nothing may touch a member after the delete below.
        ++*m_messages;
        delete this;
        return 0;
    }
    int* m_messages;
};
}  // namespace

TEST(MessageWindow, HandlerMayDestroyItsOwnWindow) {
    int messages = 0;
    auto* window = new SelfDeletingWindow(&messages);
    window->Create();
    const FCWindowHandle hwnd = window->GetSafeHwnd();
    ASSERT_TRUE(FCMessageWindow::PostMessage(hwnd, 0x8203, 0, 0));
    // Both messages are queued before the first is handled, so the second is still waiting when
    // its window disappears.
    ASSERT_TRUE(FCMessageWindow::PostMessage(hwnd, 0x8203, 1, 0));
    // From here on the window pointer is dangling, so the test goes on with the copied handle.
    ASSERT_TRUE(PumpUntil([&] { return messages > 0; }));
    PumpPending();  // the second message must go nowhere
    EXPECT_EQ(messages, 1);
    EXPECT_FALSE(FCMessageWindow::IsWindow(hwnd));
}

int main(int argc, char** argv) {
    // Built before the tests run, because pumping needs an application object.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    test_support::InstallExitSequence();
    return RUN_ALL_TESTS();
}
