// The feedback dialog driven as a user drives it, sending through the real HTTP component to a
// real HTTP server on the loopback interface.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpServer>

#include "feedback_fixture.h"
#include "mainwnd/feedback_slot.h"
#include "popup_dialog/feedback_service.h"
#include "support/loopback_http_server.h"

namespace {

// Eleven digits starting with 13, a shape the phone check accepts. Tests use it wherever the phone
// must not be what stops a commit.
const QString kPhone = QStringLiteral("13800138000");

// The service host and the component's folder are settings outside any one dialog, so they outlive
// a test. SetUp sets the folder afresh and TearDown clears the host; otherwise one test's port or
// folder would leak into the next.
class FeedbackDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseStagedSkins();
        // BrindleFolder() hands out a reference to the setting itself.
        // SendsWithoutTheStatisticsComponent overwrites it, and this assignment puts it back
        // before the following test.
        CFeedbackDlg::BrindleFolder() = QStringLiteral("brindle_here\\");
    }
    void TearDown() override { SetFeedbackHost(QString()); }

    // Sends valid input through a server answering `reply`; the dialog stays for the checks.
    std::unique_ptr<CFeedbackDlg> SendThrough(LoopbackHttpServer& server) {
        // The host must be set before the commit. The server belongs to the caller, which has to
        // keep it alive until the request has ended.
        SetFeedbackHost(server.HostAndPort());
        auto dlg = ShowFeedbackDialog();
        FillIn(dlg.get(), QStringLiteral("the picture stays black"), QStringLiteral("me@example.org"), kPhone);
        ClickControl(dlg.get(), QStringLiteral("commit"));
        // EXPECT and not ASSERT, because gtest's fatal assertions return without a value and
        // cannot be used in a function that returns the dialog. The count only says that the
        // request is over; its result reaches the dialog as a posted event, hence the
        // processEvents() that follows.
        EXPECT_TRUE(WaitFor([&] { return dlg->ReplyPort()->RequestsEnded() == 1; }));
        QApplication::processEvents();  // what the reply posted
        return dlg;
    }
};

// The hint is real text in the edit control, so GetText() returns it like typed input. HintMark()
// tells the two apart: 1 while the text is the hint, 0 once the box belongs to the user.
TEST_F(FeedbackDialogTest, HintShowsWhileTheDescriptionIsEmptyAndUnfocused) {
    auto dlg = ShowFeedbackDialog();
    skin::CEditUI* content = Edit(dlg.get(), "content");
    EXPECT_EQ(content->GetText(), CFeedbackDlg::HintText());
    EXPECT_EQ(content->TextBox()->palette().color(QPalette::Text), QColor(0xAA, 0xAA, 0xAA));
    EXPECT_EQ(dlg->HintMark(), 1);
    for (const char* tip : {"content_tip", "email_tip", "phone_tip"}) EXPECT_FALSE(TipShown(dlg.get(), tip)) << tip;

    // Focus clears the hint; the user's text is drawn in the box's own light colour.
    content->TextBox()->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(content->GetText(), QString());
    EXPECT_EQ(dlg->HintMark(), 0);
    const QColor typed = content->TextBox()->palette().color(QPalette::Text);
    // The hint's grey 0xAA has a lightness of 170, so a value above 200 proves that the hint's
    // colour did not stay behind for the user's text.
    EXPECT_GT(typed.lightness(), 200);

    // Leaving it empty brings the hint back; leaving it with text does not.
    TypeInto(dlg.get(), "email", QStringLiteral("x"));
    // Typing into the e-mail box takes the focus away from the description, and that loss of focus
    // is what restores the hint.
    EXPECT_EQ(content->GetText(), CFeedbackDlg::HintText());
    EXPECT_EQ(dlg->HintMark(), 1);
    TypeInto(dlg.get(), "content", QStringLiteral("broken"));
    TypeInto(dlg.get(), "email", QStringLiteral("y"));
    EXPECT_EQ(content->GetText(), QStringLiteral("broken"));
    EXPECT_EQ(dlg->HintMark(), 0);
}

// Which tips a "commit" shows, and whether it sends.
TEST_F(FeedbackDialogTest, TheThreeChecks) {
    struct Case {
        const char* what;
        QString content;  // null: the hint stays
        QString email, phone;
        bool contentTip, emailTip, phoneTip;
    };
    // The description needs something other than blanks and the e-mail only an @, so "a@" passes.
    // The phone, with surrounding blanks ignored, needs eleven digits starting with 1, and a
    // second digit of 2 or 9 is refused: "  13512345678 " passes, "12512345678" does not. For the
    // description a null string leaves the hint in place.
    const Case cases[] = {
        {"all valid", QStringLiteral("it crashes"), QStringLiteral("a@b.c"), kPhone, false, false, false},
        {"hint still shown", QString(), QStringLiteral("a@b.c"), kPhone, true, false, false},
        {"blanks only", QStringLiteral("   \t  "), QStringLiteral("a@b.c"), kPhone, true, false, false},
        {"letter and @", QStringLiteral("x"), QStringLiteral("a@"), kPhone, false, false, false},
        {"no @", QStringLiteral("x"), QStringLiteral("ab.c"), kPhone, false, true, false},
        {"no e-mail", QStringLiteral("x"), QString(""), kPhone, false, true, false},
        {"phone with blanks", QStringLiteral("x"), QStringLiteral("a@b"), QStringLiteral("  13512345678 "), false, false, false},
        {"second digit 2", QStringLiteral("x"), QStringLiteral("a@b"), QStringLiteral("12512345678"), false, false, true},
        {"second digit 9", QStringLiteral("x"), QStringLiteral("a@b"), QStringLiteral("19512345678"), false, false, true},
        {"ten digits", QStringLiteral("x"), QStringLiteral("a@b"), QStringLiteral("1351234567"), false, false, true},
        {"first digit 2", QStringLiteral("x"), QStringLiteral("a@b"), QStringLiteral("23512345678"), false, false, true},
        {"all bad", QStringLiteral(" "), QStringLiteral("none"), QStringLiteral("123"), true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own server and dialog, so tips, request counts and recorded requests
        // start from nothing.
        LoopbackHttpServer server({200, R"({"errno":7})"});  // refused without message: the dialog stays
        ASSERT_GT(server.Port(), 0);
        SetFeedbackHost(server.HostAndPort());
        auto dlg = ShowFeedbackDialog();
        FillIn(dlg.get(), c.content, c.email, c.phone);
        ClickControl(dlg.get(), QStringLiteral("commit"));
        EXPECT_EQ(TipShown(dlg.get(), "content_tip"), c.contentTip);
        EXPECT_EQ(TipShown(dlg.get(), "email_tip"), c.emailTip);
        EXPECT_EQ(TipShown(dlg.get(), "phone_tip"), c.phoneTip);
        // A single tip is enough to hold the request back: "no @" raises only the e-mail tip and
        // still sends nothing.
        const bool sends = !c.contentTip && !c.emailTip && !c.phoneTip;
        if (sends) {
            EXPECT_TRUE(server.WaitForRequests(1));
            EXPECT_TRUE(WaitFor([&] { return dlg->ReplyPort()->RequestsEnded() == 1; }));
        } else {
            // A valid second try is the first request the server sees.
            FillIn(dlg.get(), QStringLiteral("second try"), QStringLiteral("a@b"), kPhone);
            // Editing the fields takes the tips down again, before any new commit.
            for (const char* tip : {"content_tip", "email_tip", "phone_tip"}) EXPECT_FALSE(TipShown(dlg.get(), tip)) << tip;
            ClickControl(dlg.get(), QStringLiteral("commit"));
            ASSERT_TRUE(server.WaitForRequests(1));
            // This proves the refused commit sent nothing without waiting for an absence: had it
            // gone out, request 0 would carry the case's own description and not "second try".
            EXPECT_EQ(MultipartFields(server.Requests().value(0)).value(0).second, "second try");
        }
        // Holds on both paths: errno 7 keeps the dialog open, whether its answer has already
        // arrived or is still on the way after the second try.
        EXPECT_FALSE(dlg->IsClosed());
    }
}

TEST_F(FeedbackDialogTest, TheRequestCarriesTheFieldsInOrderAsUtf8) {
    LoopbackHttpServer server({200, R"({"errno":0})"});
    ASSERT_GT(server.Port(), 0);
    SetFeedbackHost(server.HostAndPort());
    auto dlg = ShowFeedbackDialog();
    // Blanks at both ends, a line break inside, and characters of one to four UTF-8 bytes. The
    // ends are trimmed before sending; the inner line break has to survive.
    const QString description = QStringLiteral("  图片打不开 😀 « ünïcode »\nzweite Zeile  ");
    FillIn(dlg.get(), description, QStringLiteral("  用户@例子.中国 "), QStringLiteral(" 13800138000 "));
    ClickControl(dlg.get(), QStringLiteral("commit"));
    ASSERT_TRUE(server.WaitForRequests(1));
    const RecordedRequest r = server.Requests().value(0);
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/live/intf/addFeedback");
    EXPECT_TRUE(r.Header("Content-Type").startsWith("multipart/form-data; boundary="));
    // Compared as a whole list, so a missing, extra or reordered field fails. Description and
    // e-mail go out trimmed, while the phone keeps the blanks that its check ignored. The system
    // text is the one GetOsVersion returns in brindle_standin.cpp.
    const QList<QPair<QByteArray, QByteArray>> expected = {
        {"suggest", description.trimmed().toUtf8()},
        {"email", QStringLiteral("用户@例子.中国").toUtf8()},
        {"phone", " 13800138000 "},  // sent as typed
        {"type", "25"},
        {"system", QStringLiteral("Teststation 7 (测试) \U0001F600").toUtf8()},
    };
    EXPECT_EQ(MultipartFields(r), expected);
    EXPECT_TRUE(WaitFor([&] { return dlg->IsClosed(); }));
    EXPECT_EQ(dlg->GetCloseCode(), 1);
}

// What each answer of the service does to the dialog.
TEST_F(FeedbackDialogTest, TheAnswerClosesOrShowsTheServicesMessage) {
    struct Case {
        const char* what;
        LoopbackReply reply;
        bool closes;
        QString shown;  // empty: the phone tip stays hidden
    };
    // A readable answer closes the dialog unless errno is a number other than 0; a missing errno
    // or the string "5" counts as success. Key names match in any case. A failed status, broken
    // JSON or the oversized body leaves the dialog open without a message, even where the text
    // says errno 0.
    const Case cases[] = {
        {"errno 0", {200, R"({"errno":0,"msg":"ok"})"}, true, {}},
        {"no errno", {200, R"({"result":"fine"})"}, true, {}},
        {"errno not a number", {200, R"({"errno":"5","msg":"x"})"}, true, {}},
        {"refused in capitals", {200, R"({"ERRNO":12,"Msg":"手机号码已提交过 ✅"})"}, false, QStringLiteral("手机号码已提交过 ✅")},
        {"refused without msg", {200, R"({"errno":3})"}, false, {}},
        {"refused with empty msg", {200, R"({"errno":3,"msg":""})"}, false, {}},
        {"status 500", {500, R"({"errno":0})"}, false, {}},
        {"malformed JSON", {200, R"({"errno":0)"}, false, {}},
        {"10 MB body", {200, "", 0, false, 10 * 1024 * 1024}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackHttpServer server(c.reply);
        ASSERT_GT(server.Port(), 0);
        auto dlg = SendThrough(server);
        EXPECT_EQ(dlg->IsClosed(), c.closes);
        // The service's message is shown in the phone tip's control, so a refusal with no message
        // or an empty one leaves that tip hidden.
        EXPECT_EQ(TipShown(dlg.get(), "phone_tip"), !c.shown.isEmpty());
        if (!c.shown.isEmpty()) {
            EXPECT_EQ(dlg->FindControl(QStringLiteral("phone_tip"))->GetText(), c.shown);
            EXPECT_EQ(dlg->ResultMessage(), c.shown);
        }
    }
}

TEST_F(FeedbackDialogTest, ARedirectToAnotherHostIsNotFollowed) {
    LoopbackHttpServer elsewhere({200, R"({"errno":0})"});
    // The target would answer errno 0, which closes a dialog. Following the redirect would
    // therefore show twice: in the closed dialog and in the target's recorded requests.
    LoopbackHttpServer server({302, "", 0, false, 0, elsewhere.Url(QStringLiteral("/collect")).toUtf8()});
    ASSERT_GT(server.Port(), 0);
    ASSERT_GT(elsewhere.Port(), 0);
    auto dlg = SendThrough(server);
    EXPECT_FALSE(dlg->IsClosed());
    EXPECT_FALSE(TipShown(dlg.get(), "phone_tip"));
    EXPECT_TRUE(elsewhere.Requests().isEmpty());
}

TEST_F(FeedbackDialogTest, NoServiceOrNoServerShowsTheFailureOrNothing) {
    // Not configured, or not a host name: nothing goes out and the start counts as failed.
    for (const QString& host : {QString(), QStringLiteral("evil.example/other?x=")}) {
        SCOPED_TRACE(host.toStdString());
        SetFeedbackHost(host);
        auto dlg = ShowFeedbackDialog();
        FillIn(dlg.get(), QStringLiteral("x"), QStringLiteral("a@b"), kPhone);
        ClickControl(dlg.get(), QStringLiteral("commit"));
        // The phone tip's control also carries the failure text, although the phone number itself
        // is valid here.
        ASSERT_TRUE(WaitFor([&] { return TipShown(dlg.get(), "phone_tip"); }));
        EXPECT_EQ(dlg->FindControl(QStringLiteral("phone_tip"))->GetText(), QStringLiteral("发送失败，请检查网络"));
        EXPECT_FALSE(dlg->IsClosed());
        // A wrong number afterwards shows the phone's own tip, not the old message.
        TypeInto(dlg.get(), "phone", QStringLiteral("12"));
        EXPECT_FALSE(TipShown(dlg.get(), "phone_tip"));
        ClickControl(dlg.get(), QStringLiteral("commit"));
        EXPECT_TRUE(TipShown(dlg.get(), "phone_tip"));
        // The control is shared, so the phone check has to put its own text back; otherwise the
        // number "12" would be answered with the network message.
        EXPECT_NE(dlg->FindControl(QStringLiteral("phone_tip"))->GetText(), QStringLiteral("发送失败，请检查网络"));
    }
    // A server that is gone: the request fails without an answer, and nothing is shown.
    QTcpServer closed;
    // Listening without naming a port lets the system pick a free one. After close() nobody
    // listens there, so the connection fails although the host is well formed.
    closed.listen(QHostAddress::LocalHost);
    const int port = closed.serverPort();
    closed.close();
    SetFeedbackHost(QStringLiteral("127.0.0.1:%1").arg(port));
    auto dlg = ShowFeedbackDialog();
    FillIn(dlg.get(), QStringLiteral("x"), QStringLiteral("a@b"), kPhone);
    ClickControl(dlg.get(), QStringLiteral("commit"));
    ASSERT_TRUE(WaitFor([&] { return dlg->ReplyPort()->RequestsEnded() == 1; }));
    QApplication::processEvents();
    // Unlike the unconfigured host above, this request did start. Its later failure counts as
    // ended but puts no text in the tip.
    EXPECT_FALSE(TipShown(dlg.get(), "phone_tip"));
    EXPECT_FALSE(dlg->IsClosed());
}

TEST_F(FeedbackDialogTest, ASlowServerLeavesTheWindowResponsive) {
    LoopbackHttpServer server({200, R"({"errno":0})", 2.0});
    ASSERT_GT(server.Port(), 0);
    SetFeedbackHost(server.HostAndPort());
    auto dlg = ShowFeedbackDialog();
    FillIn(dlg.get(), QStringLiteral("x"), QStringLiteral("a@b"), kPhone);
    QElapsedTimer clock;
    clock.start();
    ClickControl(dlg.get(), QStringLiteral("commit"));
    // The server holds its answer back for two seconds, so a commit that waited for it could not
    // return within 1000 ms.
    EXPECT_LT(clock.elapsed(), 1000);
    // Once the server has the request, the typing below falls into the wait for the answer.
    ASSERT_TRUE(server.WaitForRequests(1));
    // While the answer is awaited the box takes typing.
    TypeInto(dlg.get(), "email", QStringLiteral("still@typing"));
    EXPECT_EQ(Edit(dlg.get(), "email")->GetText(), QStringLiteral("still@typing"));
    EXPECT_FALSE(dlg->IsClosed());
    EXPECT_TRUE(WaitFor([&] { return dlg->IsClosed(); }));
}

TEST_F(FeedbackDialogTest, AReplyAfterTheDialogIsGoneReachesNothing) {
    LoopbackHttpServer server({200, R"({"errno":1,"msg":"late"})", 1.0});
    ASSERT_GT(server.Port(), 0);
    SetFeedbackHost(server.HostAndPort());
    auto dlg = ShowFeedbackDialog();
    FillIn(dlg.get(), QStringLiteral("x"), QStringLiteral("a@b"), kPhone);
    ClickControl(dlg.get(), QStringLiteral("commit"));
    ASSERT_TRUE(server.WaitForRequests(1));
    // The shared pointer keeps the port alive past the dialog, so its state can still be read
    // after the reset.
    const std::shared_ptr<feedback::CReplyPort> port = dlg->ReplyPort();
    dlg.reset();
    EXPECT_TRUE(port->IsDetached());
    // The stop event ends the request; its end posts nothing.
    ASSERT_TRUE(WaitFor([&] { return port->RequestsEnded() == 1; }));
    // A detached port refuses the result and says so by returning false.
    EXPECT_FALSE(port->PostResult(QStringLiteral("x")));
    QApplication::processEvents();
}

TEST_F(FeedbackDialogTest, EveryCommitLeavesItsTime) {
    SetFeedbackHost(QString());
    auto dlg = ShowFeedbackDialog();
    // Removed just before the click, so the time read back can only come from this commit.
    QFile::remove(feedback::TraceStorePath());
    ClickControl(dlg.get(), QStringLiteral("commit"));  // nothing typed: refused, and traced all the same
    const QString trace = platform::GetProfileString(feedback::TraceSection(), QStringLiteral("fbdata"), QString(), 64,
                                                     feedback::TraceStorePath());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")).match(trace).hasMatch())
        << trace.toStdString();
    const QDateTime written = QDateTime::fromString(trace, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // secsTo() gives 0 when either time is invalid, so an empty trace would pass here; the pattern
    // above is what catches it.
    EXPECT_LE(qAbs(written.secsTo(QDateTime::currentDateTime())), 5);
}

TEST_F(FeedbackDialogTest, SystemTextFromTheComponentBesideOrAboveOrNone) {
    QDir().mkpath(platform::ProgramFolder() + QStringLiteral("brindle_here/child"));
    QDir().mkpath(platform::ProgramFolder() + QStringLiteral("nowhere/child"));
    const QString text = QStringLiteral("Teststation 7 (测试) \U0001F600");
    // Folder names are relative to the program folder and use backslashes. The lookup tries the
    // named folder, then the one above it.
    EXPECT_EQ(feedback::SystemDescription(QStringLiteral("brindle_here\\")), text);
    EXPECT_EQ(feedback::SystemDescription(QStringLiteral("brindle_here\\child\\")), text);  // the folder above
    // The library here exports only StartStat, so the missing function yields an empty text, just
    // as a missing library does.
    EXPECT_EQ(feedback::SystemDescription(QStringLiteral("brindle_bare\\")), QString());      // no export
    EXPECT_EQ(feedback::SystemDescription(QStringLiteral("nowhere\\child\\")), QString());    // no library at all
}

TEST_F(FeedbackDialogTest, SendsWithoutTheStatisticsComponent) {
    CFeedbackDlg::BrindleFolder() = QStringLiteral("nowhere\\");
    LoopbackHttpServer server({200, R"({"errno":0})"});
    ASSERT_GT(server.Port(), 0);
    auto dlg = SendThrough(server);
    const QList<QPair<QByteArray, QByteArray>> fields = MultipartFields(server.Requests().value(0));
    ASSERT_EQ(fields.size(), 5);
    // Without the component the field is still sent, with an empty value, so the service receives
    // the same five fields.
    EXPECT_EQ(fields[4], qMakePair(QByteArray("system"), QByteArray()));
    EXPECT_TRUE(dlg->IsClosed());
}

// The main window's holder: the close box's message ends the modal run and the dialog is freed
// after the run has returned; a new command replaces the dialog kept from the last run.
class SlotOwner : public QWidget {
public:
    CFeedbackSlot slot;
    int finishedMessages = 0;
    bool event(QEvent* e) override {
        if (e->type() == skin::CWindowMessageEvent::EventType() &&
            static_cast<skin::CWindowMessageEvent*>(e)->message == kMsgFeedbackFinished) {
            ++finishedMessages;
            slot.OnFinished();
            return true;
        }
        return QWidget::event(e);
    }
};

TEST_F(FeedbackDialogTest, CloseBoxAsksTheMainWindowWhichDeletesTheDialogAfterItsRun) {
    SlotOwner owner;
    // Makes the owner the receiver of the close box's message, which its event() passes on to the
    // slot.
    skin::SetMainWindow(&owner);
    bool sawRunning = false;
    // Open() returns only when the modal run is over, so whatever must happen during the run is
    // queued beforehand and fires inside its event loop.
    QTimer::singleShot(0, [&] {
        CFeedbackDlg* shown = FindShown<CFeedbackDlg>();
        ASSERT_NE(shown, nullptr);
        sawRunning = owner.slot.IsRunning() && owner.slot.Current() == shown;
        ClickControl(shown, QStringLiteral("cls"));
    });
    owner.slot.Open(&owner);
    EXPECT_TRUE(sawRunning);
    EXPECT_EQ(owner.finishedMessages, 1);
    EXPECT_EQ(owner.slot.Current(), nullptr);
    EXPECT_FALSE(owner.slot.IsRunning());

    // A run that ended by itself keeps its dialog until the next command replaces it.
    QTimer::singleShot(0, [&] { FindShown<CFeedbackDlg>()->Close(1); });
    owner.slot.Open(&owner);
    // A QPointer turns null when its object is destroyed. Comparing addresses would not do, since
    // the new dialog could be given the old one's.
    QPointer<CFeedbackDlg> kept = owner.slot.Current();
    ASSERT_FALSE(kept.isNull());
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(kept.isNull());
        FindShown<CFeedbackDlg>()->Close(1);
    });
    owner.slot.Open(&owner);
    EXPECT_NE(owner.slot.Current(), nullptr);
    // With no run in progress, OnFinished() empties the slot at once.
    owner.slot.OnFinished();
    EXPECT_EQ(owner.slot.Current(), nullptr);
    // Taken back while the owner still exists, so that no later test finds a destroyed main window
    // registered.
    skin::SetMainWindow(nullptr);
}

}  // namespace
