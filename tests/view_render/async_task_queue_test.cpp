/*
 * Checks a queue that runs tasks on worker threads and finishes them on the thread that owns its
 * message window, here the test's main thread. A typical test adds JournalTask objects, pumps the
 * event loop until a "destroy" line appears in the shared Journal, then compares the lines with
 * the expected order. Completion hooks run while the main thread pumps, so counts read between
 * AddTask and the pump don't depend on how fast a worker is. Where a worker must be caught in the
 * middle of its work, an atomic flag or a Gate shows that it got there. Journals, flags and gates
 * are used by reference from the tasks, so they have to outlive them.
 */
#include <gtest/gtest.h>

#include "view_render/async_task_queue.h"
#include "view_render/event_pump.h"
#include "support/exit_sequence.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the tasks of one test did, in order, from whichever thread.
struct Journal {
    // Guards lines: a worker adds "execute" entries while the window thread adds and reads others.
    std::mutex mutex;
    std::vector<std::string> lines;
    void Add(const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(line);
    }
    // Returns a copy made under the lock, so the caller can compare it while a worker goes on
    // adding.
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> lock(mutex);
        return lines;
    }
    // Compares whole lines. Tests poll it as a pump condition, and use a count of 0 to show that
    // something did not happen.
    std::size_t Count(const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex);
        return std::size_t(std::count(lines.begin(), lines.end(), line));
    }
};

// Writes a line for each stage of its life and then calls the test's hook, if one is set. The line
// comes before the hook, so "execute x" in the journal means that the work may have begun, not
// that it is done.
class JournalTask : public CAsyncTask {
public:
    JournalTask(Journal& journal, std::string name) : m_journal(journal), m_name(std::move(name)) {}
    // This line shows that the last owner has let go. Because the destructor writes to the
    // journal, tests declare the Journal before the queue: locals are destroyed in reverse order,
    // so the queue and its tasks go first.
    ~JournalTask() override { m_journal.Add("destroy " + m_name); }

    void Execute() override {
        // Written on the worker without a lock and read later in the completion hook, which relies
        // on the queue calling OnComplete only after Execute has returned.
        executeThread = std::this_thread::get_id();
        m_journal.Add("execute " + m_name);
        if (work) work(*this);
    }
    void OnComplete() override {
        completeThread = std::this_thread::get_id();
        m_journal.Add("complete " + m_name);
        if (complete) complete(*this);
    }

    Journal& m_journal;
    std::string m_name;
    std::function<void(JournalTask&)> work;      // runs on the worker
    std::function<void(JournalTask&)> complete;  // runs on the window thread
    std::thread::id executeThread;
    std::thread::id completeThread;
};

// A queue whose limit the test sets; it records OnBeforeRun.
class LimitQueue : public CAsyncTaskQueue {
public:
    explicit LimitQueue(unsigned limit) : limit(limit) {}
    // Returns the current value of the field, so a test can change the limit while tasks are
    // already queued.
    unsigned GetMaxRunning() override { return limit; }
    void OnBeforeRun(const CAsyncTaskPtr& task) override {
        // Keeps the id and the window handle, not the task pointer: a kept pointer would be
        // another owner and would delay the "destroy" line.
        beforeRun.push_back(task->GetTaskID());
        ownerAtBeforeRun.push_back(task->GetOwnerWindow());
    }
    unsigned limit;
    std::vector<int> beforeRun;
    std::vector<FCWindowHandle> ownerAtBeforeRun;
};

// A gate a worker waits at until the window thread opens it.
struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    // Atomic because the window thread spins on it without taking the mutex.
    std::atomic<bool> reached{false};
    void Wait() {
        // Set before the lock is taken, so it says that the worker has arrived, not that it is
        // already asleep. An Open() that slips in between is not lost, because the wait checks
        // open first.
        reached = true;
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [this] { return open; });
    }
    void Open() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            open = true;
        }
        // Wakes all waiters, since several tasks may share one gate, as the three in the
        // CancelRunning test do.
        cv.notify_all();
    }
};

}  // namespace

TEST(AsyncTaskQueue, WorkRunsOnAWorkerAndCompletesOnTheWindowThread) {
    Journal journal;
    CAsyncTaskQueue queue;
    // The queue takes ownership of the raw pointer and the task is destroyed after its completion,
    // so the pointer must not be used once the pump below has returned.
    auto* task = new JournalTask(journal, "a");
    std::thread::id executeThread, completeThread;
    // Copies the thread ids out while the task still exists.
    task->complete = [&](JournalTask& t) {
        executeThread = t.executeThread;
        completeThread = t.completeThread;
    };
    queue.AddTask(task);
    // A task is counted as running until the window thread handles its end, so this is 1 even if
    // the worker has already finished.
    EXPECT_EQ(queue.RunningCount(), 1u);
    ASSERT_TRUE(PumpUntil([&] { return journal.Count("destroy a") == 1; }));
    EXPECT_NE(executeThread, std::this_thread::get_id());
    EXPECT_EQ(completeThread, std::this_thread::get_id());
    EXPECT_EQ(journal.Lines(), (std::vector<std::string>{"execute a", "complete a", "destroy a"}));
    EXPECT_EQ(queue.RunningCount(), 0u);
}

TEST(AsyncTaskQueue, TasksRunOneAfterAnotherInTheOrderAdded) {
    Journal journal;
    // A limit of 1 makes the order of the journal lines fixed; with more workers the "execute"
    // lines could mix.
    LimitQueue queue(1);
    std::vector<std::size_t> runningDuringComplete, pendingDuringComplete;
    for (const char* name : {"1", "2", "3"}) {
        auto* task = new JournalTask(journal, name);
        task->complete = [&](JournalTask&) {
            runningDuringComplete.push_back(queue.RunningCount());
            pendingDuringComplete.push_back(queue.PendingCount());
        };
        queue.AddTask(task);
    }
    EXPECT_EQ(queue.RunningCount(), 1u);
    EXPECT_EQ(queue.PendingCount(), 2u);
    ASSERT_TRUE(PumpUntil([&] { return journal.Count("destroy 3") == 1; }));
    EXPECT_EQ(journal.Lines(), (std::vector<std::string>{"execute 1", "complete 1", "destroy 1",
                                                         "execute 2", "complete 2", "destroy 2",
                                                         "execute 3", "complete 3", "destroy 3"}));
    // The next task starts only after the hook returned: the finished one is still counted.
    EXPECT_EQ(runningDuringComplete, (std::vector<std::size_t>{1, 1, 1}));
    // While "1" completes, "2" and "3" are still waiting, hence 2; then only "3" waits, and then
    // nothing.
    EXPECT_EQ(pendingDuringComplete, (std::vector<std::size_t>{2, 1, 0}));
    ASSERT_EQ(queue.beforeRun.size(), 3u);
    // Compares neighbouring ids instead of fixed values, so it doesn't matter where the numbering
    // starts.
    EXPECT_EQ(queue.beforeRun[1], queue.beforeRun[0] + 1);
    // The owner window must already be set when OnBeforeRun is called.
    for (FCWindowHandle owner : queue.ownerAtBeforeRun) EXPECT_EQ(owner, queue.GetSafeHwnd());
}

TEST(AsyncTaskQueue, ZeroLimitHoldsTasksUntilRunPendingAfterTheLimitRises) {
    Journal journal;
    LimitQueue queue(0);
    std::atomic<int> inside{0};
    std::atomic<int> sawBoth{0};
    for (const char* name : {"a", "b"}) {
        auto* task = new JournalTask(journal, name);
        task->work = [&](JournalTask&) {
            // Both must be running at once to get past this.
            ++inside;
            // The deadline turns a hang into a failure. If the tasks ran one by one, the first
            // would give up with inside at 1 and the second would find 2, so sawBoth would end at
            // 1.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (inside.load() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
            if (inside.load() == 2) ++sawBoth;
        };
        queue.AddTask(task);
    }
    PumpPending();
    EXPECT_EQ(queue.PendingCount(), 2u);
    EXPECT_EQ(queue.RunningCount(), 0u);
    queue.limit = 2;
    PumpPending();
    EXPECT_EQ(queue.PendingCount(), 2u) << "raising the limit alone starts nothing";
    EXPECT_TRUE(journal.Lines().empty());

    // One call must fill both free slots, not start just one task.
    queue.RunPending();
    EXPECT_EQ(queue.RunningCount(), 2u);
    // Adds the two counts because either task may finish first.
    ASSERT_TRUE(PumpUntil([&] { return journal.Count("destroy a") + journal.Count("destroy b") == 2; }));
    EXPECT_EQ(sawBoth.load(), 2);
}

TEST(AsyncTaskQueue, WaitRunningWithNothingRunningKeepsTheWindow) {
    CAsyncTaskQueue queue;
    // WaitRunning replaces the window when there is a running task to wait for, as the next test
    // shows; with none, the handle must stay the same.
    const FCWindowHandle before = queue.GetSafeHwnd();
    queue.WaitRunning();
    EXPECT_EQ(queue.GetSafeHwnd(), before);
    EXPECT_TRUE(FCMessageWindow::IsWindow(before));
}

TEST(AsyncTaskQueue, WaitRunningWaitsForExecuteAndCompletesLater) {
    Journal journal;
    CAsyncTaskQueue queue;
    // Set inside the work hook, so the test can be sure that WaitRunning finds a task in the
    // middle of Execute.
    std::atomic<bool> started{false};
    std::atomic<bool> returned{false};
    auto* first = new JournalTask(journal, "first");
    first->work = [&](JournalTask&) {
        started = true;
        // Slow enough that a WaitRunning that does not wait would be caught.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        returned = true;
    };
    queue.AddTask(first);
    // Relies on the default limit letting one task run at a time: "second" has to stay pending
    // behind "first".
    queue.AddTask(new JournalTask(journal, "second"));
    while (!started) std::this_thread::yield();

    const FCWindowHandle before = queue.GetSafeHwnd();
    queue.WaitRunning();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(journal.Lines(), (std::vector<std::string>{"execute first"})) << "completion comes later";
    // Execute has returned, but the task keeps its slot until its completion is handled, which is
    // why "second" has not started.
    EXPECT_EQ(queue.RunningCount(), 1u);
    EXPECT_EQ(queue.PendingCount(), 1u);
    EXPECT_NE(queue.GetSafeHwnd(), before);
    // The old window is gone, yet "complete first" still arrives below: replacing the window must
    // not lose the completion.
    EXPECT_FALSE(FCMessageWindow::IsWindow(before));

    ASSERT_TRUE(PumpUntil([&] { return journal.Count("destroy second") == 1; }));
    EXPECT_EQ(journal.Lines(), (std::vector<std::string>{"execute first", "complete first", "destroy first",
                                                         "execute second", "complete second",
                                                         "destroy second"}));
}

TEST(AsyncTaskQueue, UnknownFinishedIdStillStartsTheNextTask) {
    Journal journal;
    LimitQueue queue(0);
    // Added under a limit of 0, so it stays pending, and raising the limit on the next line
    // doesn't start it. Only the message can.
    queue.AddTask(new JournalTask(journal, "held"));
    queue.limit = 1;
    // A send on the window's own thread is a direct call, so the counts can be checked straight
    // after it without pumping.
    EXPECT_EQ(FCMessageWindow::SendMessage(queue.GetSafeHwnd(), CAsyncTaskQueue::MSG_TASK_FINISHED, 999999,
                                           FCMessageWindow::CurrentThreadId()),
              0);
    EXPECT_EQ(queue.RunningCount(), 1u);
    EXPECT_EQ(queue.PendingCount(), 0u);
    ASSERT_TRUE(PumpUntil([&] { return journal.Count("destroy held") == 1; }));
}

TEST(AsyncTaskQueue, ClearingPendingDestroysFromTheBackWithoutRunning) {
    Journal journal;
    CAsyncTaskQueue queue;
    Gate gate;
    auto* running = new JournalTask(journal, "running");
    // Holds the only slot until the gate opens, so p1 and p2 cannot start before they are cleared.
    running->work = [&](JournalTask&) { gate.Wait(); };
    queue.AddTask(running);
    queue.AddTask(new JournalTask(journal, "p1"));
    queue.AddTask(new JournalTask(journal, "p2"));
    while (!gate.reached) std::this_thread::yield();

    queue.ClearPending();
    EXPECT_EQ(queue.PendingCount(), 0u);
    EXPECT_EQ(journal.Lines(), (std::vector<std::string>{"execute running", "destroy p2", "destroy p1"}));
    gate.Open();
    ASSERT_TRUE(PumpUntil([&] { return journal.Count("destroy running") == 1; }));
    // Pumps once more so that a task wrongly kept in the queue would get its chance to run before
    // the check for 0.
    PumpPending();
    EXPECT_EQ(journal.Count("execute p1") + journal.Count("complete p1"), 0u);
}

TEST(AsyncTaskQueue, CancelStopsARunningTaskThatLooksAtTheFlag) {
    Journal journal;
    CAsyncTaskQueue queue;
    std::atomic<bool> looping{false};
    // Not atomic: the worker writes it before Execute returns, and the test reads it after the
    // completion has been seen.
    bool stoppedByFlag = false;
    auto* task = new JournalTask(journal, "long");
    task->work = [&](JournalTask& self) {
        // If the cancel never reached the flag, the loop would end here after ten seconds and
        // stoppedByFlag would be false.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        looping = true;
        while (self.IsKeepRunning() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        stoppedByFlag = !self.IsKeepRunning();
    };
    // The test keeps a reference of its own, so it can ask the task for its flag and check that
    // the queue gives up only its share.
    auto shared = CAsyncTaskPtr(task);
    queue.AddTask(shared);
    queue.AddTask(new JournalTask(journal, "next"));
    while (!looping) std::this_thread::yield();
    EXPECT_TRUE(shared->IsKeepRunning());

    // Treats the two kinds of task differently: pending ones are dropped at once without a
    // completion, while a running one is told to stop and still completes.
    queue.CancelAll();
    EXPECT_EQ(queue.PendingCount(), 0u);
    EXPECT_EQ(journal.Count("destroy next"), 1u);
    // Waits for "complete" because "destroy long" cannot appear while the test holds its
    // reference.
    ASSERT_TRUE(PumpUntil([&] { return journal.Count("complete long") == 1; }));
    EXPECT_TRUE(stoppedByFlag);
    PumpPending();
    EXPECT_EQ(queue.RunningCount(), 0u);
    EXPECT_EQ(journal.Count("destroy long"), 0u) << "the test still holds it";
    shared.reset();
    EXPECT_EQ(journal.Count("destroy long"), 1u);
}

TEST(AsyncTaskQueue, CancelRunningGoesInIdOrderAndTouchesNothingElse) {
    class OrderTask : public CAsyncTask {
    public:
        OrderTask(std::vector<int>& order, Gate& gate) : m_order(order), m_gate(gate) {}
        // Doesn't look at the cancel flag, so the three tasks stay running until the gate opens.
        void Execute() override { m_gate.Wait(); }
        void Cancel() override {
            // Goes into a plain vector without a lock: the test reads it on its own thread right
            // after CancelRunning, with no pump in between.
            m_order.push_back(GetTaskID());
            CAsyncTask::Cancel();
        }
        std::vector<int>& m_order;
        Gate& m_gate;
    };
    std::vector<int> order;
    Gate gate;
    LimitQueue queue(3);
    for (int i = 0; i < 3; ++i) queue.AddTask(new OrderTask(order, gate));
    queue.CancelRunning();
    ASSERT_EQ(order.size(), 3u);
    EXPECT_LT(order[0], order[1]);
    EXPECT_LT(order[1], order[2]);
    EXPECT_EQ(queue.RunningCount(), 3u) << "cancelling changes nothing in the queue";
    gate.Open();
    // Lets the tasks leave the queue before the test ends, since they hold references to order and
    // gate.
    ASSERT_TRUE(PumpUntil([&] { return queue.RunningCount() == 0; }));
}

TEST(AsyncTaskQueue, DestroyingAQueueWithARunningTaskWaitsAndDropsEverything) {
    Journal journal;
    std::atomic<bool> started{false};
    std::atomic<bool> returned{false};
    FCWindowHandle window = 0;
    {
        // The inner scope ends with one task inside Execute and one pending, so the queue's
        // destructor has to deal with both.
        CAsyncTaskQueue queue;
        window = queue.GetSafeHwnd();
        auto* task = new JournalTask(journal, "busy");
        task->work = [&](JournalTask&) {
            started = true;
            // Long enough that a destructor which didn't wait would most likely be caught with
            // returned still false.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            returned = true;
        };
        queue.AddTask(task);
        queue.AddTask(new JournalTask(journal, "waiting"));
        while (!started) std::this_thread::yield();
    }
    EXPECT_TRUE(returned.load());
    EXPECT_FALSE(FCMessageWindow::IsWindow(window));
    // Gives anything still posted for the destroyed window a chance to show up before the journal
    // is checked.
    PumpPending();
    const auto lines = journal.Lines();
    EXPECT_EQ(journal.Count("complete busy"), 0u);
    EXPECT_EQ(journal.Count("execute waiting"), 0u);
    EXPECT_EQ(journal.Count("destroy busy"), 1u);
    EXPECT_EQ(journal.Count("destroy waiting"), 1u);
}

TEST(AsyncTaskQueue, CompletionHookMayDestroyTheQueue) {
    Journal journal;
    auto* queue = new CAsyncTaskQueue;
    auto* task = new JournalTask(journal, "last");
    task->complete = [&](JournalTask&) {
        // Deletes the queue from inside its own completion call. This lambda is stored in the
        // task, so the task must outlive the delete, or the next line would run from a destroyed
        // closure.
        delete queue;
        queue = nullptr;
    };
    queue->AddTask(task);
    queue->AddTask(new JournalTask(journal, "never"));
    ASSERT_TRUE(PumpUntil([&] { return queue == nullptr; }));
    PumpPending();
    // A pending task is destroyed together with the queue, without having run.
    EXPECT_EQ(journal.Count("destroy never"), 1u);
    EXPECT_EQ(journal.Count("execute never"), 0u);
    EXPECT_EQ(journal.Count("destroy last"), 1u);
}

TEST(AsyncTaskQueue, CompletionHookMayWaitForTheQueue) {
    // A hook that saves or rotates waits for running work; its own task is still counted.
    Journal journal;
    CAsyncTaskQueue queue;
    auto* first = new JournalTask(journal, "first");
    // The task calling this still counts as running, but its Execute has returned, so the wait
    // must end instead of waiting for its own hook.
    first->complete = [&](JournalTask&) { queue.WaitRunning(); };
    queue.AddTask(first);
    queue.AddTask(new JournalTask(journal, "second"));
    ASSERT_TRUE(PumpUntil([&] { return journal.Count("destroy second") == 1; }));
    PumpPending();
    // Comparing the full list also shows that "first" is completed and destroyed once, although
    // WaitRunning was called in the middle of its completion.
    EXPECT_EQ(journal.Lines(), (std::vector<std::string>{"execute first", "complete first", "destroy first",
                                                         "execute second", "complete second",
                                                         "destroy second"}));
    // Asks only for a live window, not for the same handle, because WaitRunning may have replaced
    // it.
    EXPECT_TRUE(FCMessageWindow::IsWindow(queue.GetSafeHwnd()));
}

TEST(AsyncTaskQueue, TheSameTaskIsNeverQueuedTwice) {
    Journal journal;
    LimitQueue queue(0);
    auto* task = new JournalTask(journal, "once");
    queue.AddTask(task);
    queue.AddTask(task);  // a second owner would delete it twice
    EXPECT_EQ(queue.PendingCount(), 1u);
    queue.limit = 1;
    queue.RunPending();
    // Now the task is running instead of pending, so this tries the other place where a duplicate
    // must be noticed. The pointer is still valid because nothing has been pumped since the start.
    queue.AddTask(task);
    EXPECT_EQ(queue.PendingCount(), 0u);
    ASSERT_TRUE(PumpUntil([&] { return journal.Count("destroy once") == 1; }));
    EXPECT_EQ(journal.Count("execute once"), 1u);
}

namespace {
// Notes each message with its first parameter and the thread that handled it. The list has no
// lock, as the handler is expected to run on the window thread.
class CountingWindow : public FCMessageWindow {
public:
    FCMsgResult OnMessage(std::uint32_t message, FCMsgParam wParam, FCMsgParam) override {
        calls.push_back({message, wParam, std::this_thread::get_id()});
        return 5;
    }
    struct Call {
        std::uint32_t message;
        FCMsgParam wParam;
        std::thread::id thread;
    };
    std::vector<Call> calls;
};
}  // namespace

TEST(AsyncTaskQueue, WorkerReachesAWindowThreadWindowThroughTheQueue) {
    Journal journal;
    CountingWindow target;
    target.Create();
    CAsyncTaskQueue queue;
    std::atomic<bool> calledBeforeReturn{false};
    auto* task = new JournalTask(journal, "fwd");
    task->work = [&](JournalTask& self) {
        // The record can live on the worker's stack because the send ends only after the target
        // has handled the message.
        CAsyncTaskQueue::ForwardSendRecord record{target.GetSafeHwnd(), 0x81F5, 77, 0};
        // Goes to the queue's own window, which passes the message on from the window thread. The
        // worker is blocked until the main thread pumps.
        CAsyncTaskQueue::ForwardSend(self.GetOwnerWindow(), record);
        // The send is synchronous: the target has its message by now.
        calledBeforeReturn = true;
    };
    queue.AddTask(task);
    ASSERT_TRUE(PumpUntil([&] { return journal.Count("destroy fwd") == 1; }));
    EXPECT_TRUE(calledBeforeReturn.load());
    ASSERT_EQ(target.calls.size(), 1u);
    EXPECT_EQ(target.calls[0].message, 0x81F5u);
    EXPECT_EQ(target.calls[0].wParam, 77);
    EXPECT_EQ(target.calls[0].thread, std::this_thread::get_id());
}

int main(int argc, char** argv) {
    // The application object must exist before a test pumps events, and as a local of main it
    // lasts until the tests are done.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    test_support::InstallExitSequence();
    return RUN_ALL_TESTS();
}
