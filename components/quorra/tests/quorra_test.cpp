// Quorra against a real HTTP server on the loopback interface: what goes on the wire, and how
// each kind of answer (or none) ends a request.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QElapsedTimer>
#include <QTcpServer>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "quorra.h"
#include "support/loopback_http_server.h"

namespace {

// Loads the built library at run time and drives it through its exported names, as a separate
// program would. A typical test sets up a loopback server with one fixed reply, starts a request
// whose callback fills a Waiter, blocks in Wait, then compares the outcome and what the server
// recorded. The library and its client are shared by the tests in the process, while servers and
// Waiters belong to one test. Nothing unloads the library, so its code stays mapped for the
// request threads.
struct Library {
    void* handle = dlopen(QUORRA_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    template <typename Fn>
    Fn Get(const char* name) const { return reinterpret_cast<Fn>(handle ? dlsym(handle, name) : nullptr); }
};

const Library& Quorra() {
    static Library lib;
    return lib;
}

// Asks HttpInit each time instead of keeping the pointer, so a test running after HttpUninit gets
// a fresh client.
QuorraClient* Client() { return Quorra().Get<QuorraClient* (*)()>("HttpInit")(); }

// One request's end as the callback saw it.
struct Outcome {
    // -1 is none of the completion states 0 to 2, so an unfilled outcome cannot pass for a real
    // one.
    int state = -1;
    int status = -1;
    std::string body;
};

struct Waiter {
    std::mutex m;
    std::condition_variable cv;
    std::optional<Outcome> outcome;
    // Set by the test thread while the request thread reads it through Stop.
    std::atomic<bool> stop{false};
    int calls = 0;

    static void Complete(void* user, void* unused, const QuorraCompletion* r) {
        auto* w = static_cast<Waiter*>(user);
        // Held through notify_all, so a test woken by Wait cannot destroy the Waiter while it is
        // still being notified.
        std::lock_guard<std::mutex> lock(w->m);
        ++w->calls;
        // The body is copied because the record and its text are gone after the callback.
        w->outcome = Outcome{r->state, r->http_status, std::string(r->body, r->body_size)};
        w->cv.notify_all();
    }
    // Matches the stop-check signature; user is the Waiter given to set_callback.
    static int Stop(void* user) { return static_cast<Waiter*>(user)->stop.load() ? 1 : 0; }

    // Returns at once if the callback has already run, and an empty optional if the time passes
    // without one. Wait(0) thus asks whether it is already done.
    std::optional<Outcome> Wait(int ms = kRequestWaitMs) {
        std::unique_lock<std::mutex> lock(m);
        cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return outcome.has_value(); });
        return outcome;
    }
};

struct Form {
    QList<QPair<QByteArray, QByteArray>> fields;
    QList<QPair<QByteArray, QByteArray>> headers;
    QList<QPair<QByteArray, int>> options;
};

// Builds and starts one request; answers what start() said.
int Start(Waiter& w, const QString& url, const Form& form = {}, int kind = QUORRA_KIND_POST_FORM) {
    QuorraClient* c = Client();
    QuorraRequest* r = c->create_request(c);
    // The answers of these setters are ignored, so a refused option, header or field shows only in
    // what the server receives.
    for (const auto& [name, value] : form.options) c->set_option(r, name.constData(), value);
    for (const auto& [name, value] : form.headers) c->add_header(r, name.constData(), value.constData());
    for (const auto& [name, value] : form.fields) c->add_form_field(r, name.constData(), value.constData());
    c->set_callback(r, &Waiter::Complete, &Waiter::Stop, &w);
    // The UTF-16 pointer needs to last only for this call, since start converts the text before
    // returning.
    return c->start(r, kind, reinterpret_cast<const char16_t*>(url.utf16()));
}

// A loopback port nobody listens on.
int ClosedPort() {
    QTcpServer s;
    // The system picks a free port. The listener closes when the function returns, so a later
    // connection to that number is refused.
    s.listen(QHostAddress::LocalHost);
    return s.serverPort();
}

TEST(QuorraExports, AllFivePresentAndClientMadeOnce) {
    // Asserted first because Client calls the looked-up pointer without a test, and a failed load
    // would make it null.
    ASSERT_NE(Quorra().handle, nullptr) << dlerror();
    for (const char* name : {"HttpInit", "HttpUninit", "zlib_uncompress", "zlib_compress", "zlib_compressBound"})
        EXPECT_NE(Quorra().Get<void*>(name), nullptr) << name;
    ASSERT_NE(Client(), nullptr);
    EXPECT_EQ(Client(), Client());
}

TEST(QuorraExports, ZlibRoundTrip) {
    auto bound = Quorra().Get<unsigned long (*)(unsigned long)>("zlib_compressBound");
    auto pack = Quorra().Get<int (*)(unsigned char*, unsigned long*, const unsigned char*, unsigned long)>("zlib_compress");
    auto unpack =
        Quorra().Get<int (*)(unsigned char*, unsigned long*, const unsigned char*, unsigned long)>("zlib_uncompress");
    // 16 bytes of UTF-8 repeated 200 times make 3200 bytes, repetitive enough that the packed form
    // must be smaller.
    const QByteArray text = QByteArray("反馈 feedback ").repeated(200);
    // Sized by the bound, so packing cannot run out of room.
    QByteArray packed(int(bound(text.size())), '\0');
    unsigned long packedLen = packed.size();
    ASSERT_EQ(pack(reinterpret_cast<unsigned char*>(packed.data()), &packedLen,
                   reinterpret_cast<const unsigned char*>(text.constData()), text.size()),
              0);
    EXPECT_LT(packedLen, (unsigned long)text.size());
    QByteArray back(text.size(), '\0');
    unsigned long backLen = back.size();
    // packedLen now holds the bytes written, not the buffer's size, so only real data is unpacked.
    ASSERT_EQ(unpack(reinterpret_cast<unsigned char*>(back.data()), &backLen,
                     reinterpret_cast<const unsigned char*>(packed.constData()), packedLen),
              0);
    EXPECT_EQ(back.left(int(backLen)), text);
}

TEST(QuorraRequestTest, FormFieldsAndHeadersArriveAsGiven) {
    LoopbackHttpServer server({200, R"({"errno":0})"});
    ASSERT_GT(server.Port(), 0);
    Form form;
    form.headers = {{"Content-Type", "multipart/form-data"}, {"X-Trace", "abc"}};
    // The first value mixes multi-byte text, quotes and a line break, all legal in a value though
    // not in a name. The empty one must arrive as a field too, not be dropped.
    form.fields = {{"suggest", "图片打不开 😀 \"quoted\"\r\nsecond line"}, {"email", "a@b"}, {"empty", ""}, {"type", "25"}};
    Waiter w;
    // Non-zero only means a thread was started; how the request went comes through the Waiter.
    ASSERT_NE(Start(w, server.Url("/live/intf/addFeedback"), form), 0);
    const auto outcome = w.Wait();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->state, QUORRA_STATE_ANSWERED);
    EXPECT_EQ(outcome->status, 200);
    EXPECT_EQ(outcome->body, R"({"errno":0})");

    ASSERT_TRUE(server.WaitForRequests(1));
    const RecordedRequest r = server.Requests().value(0);
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/live/intf/addFeedback");
    // The caller gave no boundary, so libcurl must have added one to the given header.
    EXPECT_TRUE(r.Header("Content-Type").startsWith("multipart/form-data; boundary=")) << r.Header("Content-Type").constData();
    EXPECT_EQ(r.Header("X-Trace"), "abc");
    // Confirms that the client suppresses libcurl's own Expect header when the caller gives none.
    EXPECT_TRUE(r.Header("Expect").isEmpty());
    // Compares lists, so the order of the fields counts as well as their content.
    EXPECT_EQ(MultipartFields(r), form.fields);
}

// How each kind of answer, or its absence, ends a request.
TEST(QuorraRequestTest, EndsByTheAnswer) {
    struct Case {
        const char* what;
        LoopbackReply reply;
        int expectedState;
        int expectedStatus;
        std::string expectedBody;
    };
    // Any HTTP status counts as answered, 500 included, and the body is not interpreted. Failure
    // is left for no reply within the limit and for a body over 1 MiB: 10 * 1024 * 1024 is ten
    // times that.
    const Case cases[] = {
        {"accepted", {200, R"({"errno":0})"}, QUORRA_STATE_ANSWERED, 200, R"({"errno":0})"},
        {"refused", {200, R"({"errno":3,"msg":"手机号错误"})"}, QUORRA_STATE_ANSWERED, 200, R"({"errno":3,"msg":"手机号错误"})"},
        {"not json", {200, "<html>oops"}, QUORRA_STATE_ANSWERED, 200, "<html>oops"},
        {"server error", {500, "{}"}, QUORRA_STATE_ANSWERED, 500, "{}"},
        {"slow but in time", {200, "{}", 0.5}, QUORRA_STATE_ANSWERED, 200, "{}"},
        {"no answer", {200, "{}", 0, true}, QUORRA_STATE_FAILED, 0, ""},
        {"10 MB body", {200, "", 0, false, 10 * 1024 * 1024}, QUORRA_STATE_FAILED, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackHttpServer server(c.reply);
        ASSERT_GT(server.Port(), 0);
        Form form;
        // Shortens the 30 s default so that the silent server costs 3 s, while the 0.5 s reply
        // still fits.
        form.options = {{"timeout_ms", 3000}};
        Waiter w;
        ASSERT_NE(Start(w, server.Url("/x"), form), 0);
        const auto outcome = w.Wait();
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->state, c.expectedState);
        EXPECT_EQ(outcome->status, c.expectedStatus);
        EXPECT_EQ(outcome->body, c.expectedBody);
        // The count was raised under the mutex that Wait took, so it is visible here.
        EXPECT_EQ(w.calls, 1);
    }
}

TEST(QuorraRequestTest, UngzipAsksForAndUnpacksACompressedReply) {
    // The trailing spaces are part of the expected body, so an unpacked reply that was cut short
    // would not match.
    const QByteArray json = QByteArray(R"({"errno":0,"msg":"压缩"})") + QByteArray(4000, ' ');
    // With 0 nothing in the client unpacks, so the body can match only if it came plain; with 1
    // the same text must come out of the unpacking.
    for (int ungzip : {0, 1}) {
        SCOPED_TRACE(ungzip);
        LoopbackReply reply(200, json);
        reply.gzip = true;
        LoopbackHttpServer server(reply);
        ASSERT_GT(server.Port(), 0);
        Waiter w;
        ASSERT_NE(Start(w, server.Url("/x"), {{}, {}, {{"ungzip", ungzip}}}), 0);
        const auto outcome = w.Wait();
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->state, QUORRA_STATE_ANSWERED);
        EXPECT_EQ(QByteArray::fromStdString(outcome->body), json);
        ASSERT_TRUE(server.WaitForRequests(1));
        EXPECT_EQ(server.Requests().value(0).Header("Accept-Encoding").contains("gzip"), ungzip == 1);
    }
}

TEST(QuorraRequestTest, ServerGoneFailsAtOnce) {
    Waiter w;
    // Start still succeeds, since the address is well formed and the connection is tried only on
    // the request's thread.
    ASSERT_NE(Start(w, QStringLiteral("http://127.0.0.1:%1/x").arg(ClosedPort())), 0);
    const auto outcome = w.Wait();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->state, QUORRA_STATE_FAILED);
}

TEST(QuorraRequestTest, RedirectToAnotherHostIsNotFollowed) {
    LoopbackHttpServer elsewhere({200, "{}"});
    // The reply points at the second server, which would record a visit if the redirect were
    // followed.
    LoopbackHttpServer server({302, "", 0, false, 0, elsewhere.Url("/steal").toUtf8()});
    ASSERT_GT(server.Port(), 0);
    ASSERT_GT(elsewhere.Port(), 0);
    Waiter w;
    ASSERT_NE(Start(w, server.Url("/x"), {{{"phone", "13800138000"}}, {}, {}}), 0);
    const auto outcome = w.Wait();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->state, QUORRA_STATE_ANSWERED);
    EXPECT_EQ(outcome->status, 302);
    // Checked after the request has ended, so no later visit can come from it.
    EXPECT_TRUE(elsewhere.Requests().isEmpty());
}

// A request to a server that never answers, once the server has it.
void StartUnanswered(const LoopbackHttpServer& server, Waiter& w) {
    // ASSERT macros leave only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
    // as well.
    ASSERT_GT(server.Port(), 0);
    ASSERT_NE(Start(w, server.Url("/x")), 0);
    // Makes sure the request is in flight, so the tests cancel a running transfer and not one
    // still connecting.
    ASSERT_TRUE(server.WaitForRequests(1));
}

TEST(QuorraRequestTest, StopCheckCancelsARunningRequest) {
    LoopbackHttpServer server({200, "{}", 0, true});
    Waiter w;
    ASSERT_NO_FATAL_FAILURE(StartUnanswered(server, w));
    QElapsedTimer t;
    t.start();
    // Nothing wakes the transfer; libcurl calls the stop check from time to time even while no
    // data moves.
    w.stop = true;
    const auto outcome = w.Wait();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->state, QUORRA_STATE_CANCELLED);
    // Tells a real cancel from the default time-out, which would end the request too, only later.
    EXPECT_LT(t.elapsed(), 10000);  // well before the 30 s limit
}

TEST(QuorraRequestTest, RefusedRequestsNeverCallBack) {
    struct Case {
        const char* url;
        int kind;
    };
    // Refusals differ by cause: a scheme other than http or https, text that is no address, and a
    // good address with the unknown kind 7.
    const Case cases[] = {
        {"file:///etc/passwd", QUORRA_KIND_GET}, {"ftp://127.0.0.1/x", QUORRA_KIND_POST_FORM},
        {"not an address", QUORRA_KIND_POST_FORM}, {"http://127.0.0.1/x", 7}, {"", QUORRA_KIND_GET},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        Waiter w;
        EXPECT_EQ(Start(w, QString::fromUtf8(c.url), {}, c.kind), 0);
        // Waits the full 200 ms for a callback that must not come, about 1 s over the five cases.
        EXPECT_FALSE(w.Wait(200));
    }
}

TEST(QuorraRequestTest, HeadersWithLineBreaksAndUnknownOptionsAreRefused) {
    QuorraClient* c = Client();
    QuorraRequest* r = c->create_request(c);
    // Taken as it stands, this value would put a second header on the wire.
    EXPECT_EQ(c->add_header(r, "X-A", "one\r\nX-Injected: two"), 0);
    EXPECT_EQ(c->add_header(r, "X-A\r\nX-B", "one"), 0);
    EXPECT_EQ(c->add_header(r, "", "one"), 0);
    EXPECT_NE(c->add_header(r, "X-A", "one"), 0);
    EXPECT_NE(c->set_option(r, "ungzip", 0), 0);
    EXPECT_NE(c->set_option(r, "gzip", 0), 0);
    EXPECT_EQ(c->set_option(r, "gzip", 1), 0);
    EXPECT_EQ(c->set_option(r, "no such option", 1), 0);
    EXPECT_EQ(c->set_option(r, "timeout_ms", 0), 0);
    // This request was never started, so it still belongs to the test.
    c->free_request(r);
}

TEST(QuorraUninit, CancelsAndWaitsForRunningRequests) {
    LoopbackHttpServer server({200, "{}", 0, true});
    Waiter w;
    ASSERT_NO_FATAL_FAILURE(StartUnanswered(server, w));
    // Called from the test's thread; from a callback it would wait for its own request.
    Quorra().Get<void (*)()>("HttpUninit")();
    // The callback has run by the time HttpUninit returns.
    ASSERT_TRUE(w.Wait(0));
    // Read without the lock, since the request's thread is done with the Waiter.
    EXPECT_EQ(w.outcome->state, QUORRA_STATE_CANCELLED);
    EXPECT_NE(Client(), nullptr);  // a new client afterwards
}

}  // namespace
