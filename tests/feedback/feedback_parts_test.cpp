// The feedback dialog's parts on their own: the input checks, the reading of the service's
// answer, the send worker and the reply port.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "popup_dialog/feedback_input.h"
#include "popup_dialog/feedback_reply.h"
#include "popup_dialog/feedback_send_worker.h"
#include "platform/skin/skin_common.h"
#include "support/test_app.h"

namespace {

using namespace feedback;

TEST(FeedbackInput, Checks) {
    struct Case {
        const char* text;
        bool description, email, phone;
    };
    const Case cases[] = {
        {"", false, false, false},
        {"   ", false, false, false},
        {"\t\n", false, false, false},
        {" a ", true, false, false},
        {"a@", true, true, false},
        {"@", true, true, false},
        {"13800138000", true, false, true},
        {"  13800138000  ", true, false, true},
        {"14800138000", true, false, true},
        {"18800138000", true, false, true},
        {"12800138000", true, false, false},
        {"19800138000", true, false, false},
        {"10800138000", true, false, false},
        {"1380013800", true, false, false},
        {"138001380001", true, false, false},
        {"23800138000", true, false, false},
        {"1 800138000", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(IsDescriptionValid(text, 0), c.description);
        EXPECT_FALSE(IsDescriptionValid(text, 1));  // the hint is never a description
        EXPECT_EQ(IsEmailValid(text), c.email);
        EXPECT_EQ(IsPhoneValid(text), c.phone);
    }
}

TEST(FeedbackReply, WhatEachAnswerMeans) {
    struct Case {
        int state, status;
        const char* body;
        ReplyAction::Kind kind;
        const char* message;
    };
    const Case cases[] = {
        {2, 200, R"({"errno":0})", ReplyAction::Close, ""},
        {2, 200, R"({})", ReplyAction::Close, ""},
        {2, 200, R"({"errno":0.4})", ReplyAction::Close, ""},
        {2, 200, R"({"errno":null,"msg":"x"})", ReplyAction::Close, ""},
        {2, 200, R"({"Errno":4,"MSG":"号码错误"})", ReplyAction::ShowMessage, "号码错误"},
        {2, 200, R"({"errno":-1,"msg":"x"})", ReplyAction::ShowMessage, "x"},
        {2, 200, R"({"errno":1e300,"msg":"big"})", ReplyAction::ShowMessage, "big"},
        {2, 200, R"({"errno":4})", ReplyAction::Nothing, ""},
        {2, 200, R"({"errno":4,"msg":""})", ReplyAction::Nothing, ""},
        {2, 200, R"({"errno":4,"msg":7})", ReplyAction::Nothing, ""},
        {2, 200, "not json", ReplyAction::Nothing, ""},
        {2, 200, "", ReplyAction::Nothing, ""},
        {2, 500, R"({"errno":0})", ReplyAction::Nothing, ""},
        {2, 302, R"({"errno":0})", ReplyAction::Nothing, ""},
        {0, 200, R"({"errno":0})", ReplyAction::Nothing, ""},
        {1, 200, R"({"errno":0})", ReplyAction::Nothing, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const ReplyAction a = InterpretReply(c.state, c.status, QByteArray(c.body));
        EXPECT_EQ(a.kind, c.kind);
        EXPECT_EQ(a.message, QString::fromUtf8(c.message));
    }
}

// Waits (bounded) until `flag` is set.
bool WaitUntil(const std::atomic<bool>& flag) {
    for (int i = 0; i < 2000 && !flag.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return flag.load();
}

TEST(FeedbackSendWorker, RunsTasksInOrderOnOneThread) {
    CSendWorker worker;
    EXPECT_FALSE(worker.HasThread());
    std::vector<int> order;
    std::atomic<bool> done{false};
    std::thread::id first, second;
    worker.Queue([&] { order.push_back(1); first = std::this_thread::get_id(); });
    worker.Queue([&] { order.push_back(2); second = std::this_thread::get_id(); done = true; });
    EXPECT_TRUE(worker.HasThread());
    ASSERT_TRUE(WaitUntil(done));
    EXPECT_TRUE(worker.Stop(CSendWorker::kStopWaitMs));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(first, second);
    EXPECT_NE(first, std::this_thread::get_id());
    // The thread ended with its list; a new task gets a new one.
    std::atomic<bool> ran{false};
    worker.Queue([&] { ran = true; });
    ASSERT_TRUE(WaitUntil(ran));
}

TEST(FeedbackSendWorker, StopDropsPendingTasksAndWaitsForTheRunningOne) {
    CSendWorker worker;
    std::atomic<bool> started{false}, release{false}, firstEnded{false}, secondRan{false};
    worker.Queue([&] {
        started = true;
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        firstEnded = true;
    });
    worker.Queue([&] { secondRan = true; });
    ASSERT_TRUE(WaitUntil(started));
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        release = true;
    });
    EXPECT_TRUE(worker.Stop(CSendWorker::kStopWaitMs));
    EXPECT_TRUE(firstEnded);
    EXPECT_FALSE(secondRan);
    releaser.join();
}

TEST(FeedbackSendWorker, AStopThatTimesOutLetsTheThreadGo) {
    auto started = std::make_shared<std::atomic<bool>>(false);
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto finished = std::make_shared<std::atomic<bool>>(false);
    {
        CSendWorker worker;
        worker.Queue([started, release, finished] {
            started->store(true);
            while (!release->load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            finished->store(true);
        });
        ASSERT_TRUE(WaitUntil(*started));
        EXPECT_FALSE(worker.Stop(50));
        EXPECT_FALSE(worker.HasThread());
    }  // the worker is gone; its thread is not
    release->store(true);
    EXPECT_TRUE(WaitUntil(*finished));
}

TEST(FeedbackSendWorker, StopFromItsOwnThreadDoesNotWaitForItself) {
    CSendWorker worker;
    std::atomic<int> answer{-1};
    std::atomic<bool> done{false};
    worker.Queue([&] {
        answer = worker.Stop(CSendWorker::kStopWaitMs) ? 1 : 0;
        done = true;
    });
    ASSERT_TRUE(WaitUntil(done));
    EXPECT_EQ(answer, 1);
}

// Records the messages posted to it.
class Receiver : public QObject {
public:
    QList<unsigned> got;
    bool event(QEvent* e) override {
        if (e->type() != skin::CWindowMessageEvent::EventType()) return QObject::event(e);
        got.append(static_cast<skin::CWindowMessageEvent*>(e)->message);
        return true;
    }
};

TEST(FeedbackReplyPort, PostsUntilDetachedAndSetsTheStopEvent) {
    TestApp();
    Receiver receiver;
    CReplyPort port(&receiver);
    const StopEvent stop = port.NewStopEvent();
    EXPECT_FALSE(stop->load());
    std::thread([&] {
        EXPECT_TRUE(port.PostResult(QStringLiteral("发送失败")));
        EXPECT_TRUE(port.PostClose());
    }).join();
    QCoreApplication::processEvents();
    EXPECT_EQ(receiver.got, (QList<unsigned>{kMsgShowResult, skin::kMsgClose}));
    EXPECT_EQ(port.ResultMessage(), QStringLiteral("发送失败"));

    port.Detach();
    EXPECT_TRUE(stop->load());
    EXPECT_TRUE(port.NewStopEvent()->load());  // a send made after the dialog went stops at once
    EXPECT_FALSE(port.PostResult(QStringLiteral("late")));
    EXPECT_FALSE(port.PostClose());
    QCoreApplication::processEvents();
    EXPECT_EQ(receiver.got.size(), 2);
    EXPECT_EQ(port.ResultMessage(), QStringLiteral("发送失败"));
}

}  // namespace
