// Quorra's HTTP client over libcurl: one thread per started request, which reports its end
// through the caller's callback and is counted so HttpUninit can wait for it.
#include "quorra.h"

#include <curl/curl.h>
#include <zlib.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <strings.h>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Hands out a table of plain function pointers through which a caller makes, fills and starts HTTP
// requests. Start checks the kind and address, counts the request in the shared client state and
// passes it to a detached thread, where Run performs the transfer with TakeBody and CheckStop as
// libcurl's hooks, calls back and frees the request. HttpUninit clears the global pointer, raises
// the closing flag which those threads poll, and deletes the state once the count is zero. The
// zlib wrappers at the end share nothing with this.
struct QuorraRequest {
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::pair<std::string, std::string>> fields;
    bool ungzip = false;
    long connectTimeoutMs = 10000;
    long timeoutMs = 30000;
    QuorraCompleteFn complete = nullptr;
    QuorraStopCheckFn stop = nullptr;
    void* user = nullptr;
};

namespace {

struct ClientState {
    QuorraClient ops{};
    std::mutex mutex;
    std::condition_variable idle;
    // Requests started and not yet ended, guarded by mutex. Their threads hold a bare pointer to
    // this state, so it may be deleted only at 0.
    int running = 0;
    // Atomic because CheckStop reads it in mid-transfer without taking a lock.
    std::atomic<bool> closing{false};
};

// Guards g_state. Start holds this lock and then takes the state's mutex; keep that order.
std::mutex g_initMutex;
ClientState* g_state = nullptr;

bool HasLineBreak(const char* s) { return std::strpbrk(s, "\r\n") != nullptr; }

// The unsigned cast lets bytes from 0x80 up pass: as a signed char, 0xE5 would be -27 and count as
// below 0x21.
bool IsHeaderName(const char* s) {
    if (!*s) return false;
    for (; *s; ++s)
        if (*s == ':' || *s == ' ' || *s == '\t' || static_cast<unsigned char>(*s) < 0x21) return false;
    return true;
}

bool SameName(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// UTF-16 to UTF-8; false for a broken surrogate pair.
bool Utf8FromUtf16(const char16_t* s, std::string* out) {
    out->clear();
    for (; *s; ++s) {
        char32_t c = *s;
        if (c >= 0xD800 && c <= 0xDBFF) {
            // A high surrogate at the very end meets the terminator here, and 0 is below 0xDC00,
            // so nothing past the string is read.
            if (s[1] < 0xDC00 || s[1] > 0xDFFF) return false;
            // Each half carries 10 bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600,
            // written below as F0 9F 98 80.
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(s[1]) - 0xDC00);
            ++s;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
        if (c < 0x80) {
            out->push_back(char(c));
        } else if (c < 0x800) {
            out->push_back(char(0xC0 | (c >> 6)));
            out->push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            // Three bytes hold 4, 6 and 6 bits: U+56FE becomes E5 9B BE.
            out->push_back(char(0xE0 | (c >> 12)));
            out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out->push_back(char(0x80 | (c & 0x3F)));
        } else {
            out->push_back(char(0xF0 | (c >> 18)));
            out->push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out->push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return true;
}

// Only absolute http and https addresses with a host.
bool IsWebAddress(const std::string& url) {
    CURLU* u = curl_url();
    if (!u) return false;
    bool ok = false;
    // With no flags set, libcurl does not guess a missing scheme, so text without one fails here.
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK && host && *host)
            ok = strcasecmp(scheme, "http") == 0 || strcasecmp(scheme, "https") == 0;
        curl_free(scheme);
        curl_free(host);
    }
    curl_url_cleanup(u);
    return ok;
}

struct Transfer {
    QuorraRequest* request;
    ClientState* state;
    std::string body;
    bool tooLarge = false;
    bool stopped = false;
};

size_t TakeBody(char* data, size_t size, size_t count, void* userp) {
    auto* t = static_cast<Transfer*>(userp);
    const size_t n = size * count;
    // Checked before appending, so the body never outgrows the limit: exactly 1048576 bytes pass,
    // one more ends the transfer. For a gzip reply libcurl passes unpacked bytes, so the unpacked
    // size counts.
    if (t->body.size() + n > QUORRA_MAX_REPLY_BYTES) {
        t->tooLarge = true;
        return 0;  // ends the transfer: the rest is never read
    }
    t->body.append(data, n);
    return n;
}

int CheckStop(void* userp, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(userp);
    // Either source ends the transfer: HttpUninit through the flag, or the caller's own check. The
    // non-zero answer makes libcurl abort, and stopped tells Run why.
    if (t->state->closing.load() || (t->request->stop && t->request->stop(t->request->user))) {
        t->stopped = true;
        return 1;
    }
    return 0;
}

void Run(QuorraRequest* request, int kind, const std::string& url, ClientState* state) {
    Transfer t{request, state, {}};
    // Starts out as a failure with an empty body, so paths that get no usable answer, a null
    // handle included, need to set nothing.
    QuorraCompletion record{QUORRA_STATE_FAILED, 0, "", 0};
    CURL* h = curl_easy_init();
    curl_slist* headers = nullptr;
    curl_mime* form = nullptr;
    if (h) {
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        // A 3xx reply therefore ends as answered with its own status.
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
        // Keeps libcurl from using signals for its time-outs, which would be unsound with several
        // request threads.
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, request->connectTimeoutMs);
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, request->timeoutMs);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        // Refuses a reply whose announced length is over the limit; TakeBody covers one that
        // announces none or unpacks to more.
        curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(QUORRA_MAX_REPLY_BYTES));
        curl_easy_setopt(h, CURLOPT_USERAGENT, "Glimmora-Quorra/1");
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, TakeBody);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, CheckStop);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
        // This both sends the Accept-Encoding header and turns on unpacking.
        if (request->ungzip) curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip");
        // A caller's own Expect header is kept; otherwise the bare "Expect:" below makes libcurl
        // leave its own out.
        bool expectGiven = false;
        for (const auto& [name, value] : request->headers) {
            expectGiven = expectGiven || SameName(name, "Expect");
            headers = curl_slist_append(headers, (name + ": " + value).c_str());
        }
        // A form is small: no round trip waiting for "100 Continue".
        if (!expectGiven) headers = curl_slist_append(headers, "Expect:");
        // libcurl keeps only the pointer, so the list is freed after the transfer.
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
        if (kind == QUORRA_KIND_POST_FORM) {
            form = curl_mime_init(h);
            for (const auto& [name, value] : request->fields) {
                curl_mimepart* part = curl_mime_addpart(form);
                curl_mime_name(part, name.c_str());
                curl_mime_data(part, value.data(), value.size());
            }
            curl_easy_setopt(h, CURLOPT_MIMEPOST, form);
        } else {
            curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
        }
        const CURLcode rc = curl_easy_perform(h);
        // Tested first because a cancelled transfer also returns an error code and would otherwise
        // be reported as failed.
        if (t.stopped) {
            record.state = QUORRA_STATE_CANCELLED;
        } else if (rc == CURLE_OK && !t.tooLarge) {
            long status = 0;
            curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
            record.state = QUORRA_STATE_ANSWERED;
            record.http_status = int(status);
            // Points into t.body, which lives until Run returns and so outlasts the callback.
            record.body = t.body.c_str();
            record.body_size = t.body.size();
        }
    }
    // Runs before the count drops, so HttpUninit cannot return while a callback is active. Calling
    // HttpUninit from here would wait for itself.
    if (request->complete) request->complete(request->user, nullptr, &record);
    curl_mime_free(form);
    curl_slist_free_all(headers);
    if (h) curl_easy_cleanup(h);
    delete request;
    // Notifying under the lock matters: once it is released with the count at 0, HttpUninit may
    // delete the state.
    std::lock_guard<std::mutex> lock(state->mutex);
    if (--state->running == 0) state->idle.notify_all();
}

QuorraRequest* CreateRequest(QuorraClient*) { return new (std::nothrow) QuorraRequest; }

int SetOption(QuorraRequest* r, const char* name, int value) {
    if (!r || !name) return 0;
    if (std::strcmp(name, "ungzip") == 0) {
        r->ungzip = value != 0;
        return 1;
    }
    // Only 0 is accepted, and there is nothing to store.
    if (std::strcmp(name, "gzip") == 0) return value == 0;
    // 0 is refused because libcurl would take it as its own default here, and as no limit at all
    // for the total time.
    if (std::strcmp(name, "connect_timeout_ms") == 0 && value > 0) {
        r->connectTimeoutMs = value;
        return 1;
    }
    if (std::strcmp(name, "timeout_ms") == 0 && value > 0) {
        r->timeoutMs = value;
        return 1;
    }
    return 0;
}

int AddHeader(QuorraRequest* r, const char* name, const char* value) {
    if (!r || !name || !value || !IsHeaderName(name) || HasLineBreak(value)) return 0;
    r->headers.emplace_back(name, value);
    return 1;
}

int AddFormField(QuorraRequest* r, const char* name, const char* value) {
    // The name lands inside quotes in a part's header line, hence the ban on quotes and line
    // breaks. The value is part content and may hold both.
    if (!r || !name || !value || !*name || HasLineBreak(name) || std::strchr(name, '"')) return 0;
    r->fields.emplace_back(name, value);
    return 1;
}

void SetCallback(QuorraRequest* r, QuorraCompleteFn complete, QuorraStopCheckFn stop, void* user) {
    if (!r) return;
    r->complete = complete;
    r->stop = stop;
    r->user = user;
}

void FreeRequest(QuorraRequest* r) { delete r; }

int Start(QuorraRequest* r, int kind, const char16_t* url) {
    if (!r) return 0;
    std::string address;
    // The null test must precede the conversion. From here on a refusal frees the request, so the
    // caller must not touch it after any call.
    if ((kind != QUORRA_KIND_GET && kind != QUORRA_KIND_POST_FORM) || !url || !Utf8FromUtf16(url, &address) ||
        !IsWebAddress(address)) {
        delete r;
        return 0;
    }
    ClientState* state = nullptr;
    {
        // Counted before the client lock is let go, so HttpUninit waits for this request too.
        std::lock_guard<std::mutex> initLock(g_initMutex);
        state = g_state;
        if (!state || state->closing.load()) {
            delete r;
            return 0;
        }
        std::lock_guard<std::mutex> lock(state->mutex);
        ++state->running;
    }
    try {
        // The thread gets its own copy of the address, since this one ends with the call.
        std::thread(Run, r, kind, address, state).detach();
    } catch (...) {
        // No thread took the request over, so both the request and its count are undone here.
        delete r;
        std::lock_guard<std::mutex> lock(state->mutex);
        if (--state->running == 0) state->idle.notify_all();
        return 0;
    }
    return 1;
}

}  // namespace

extern "C" {

QuorraClient* HttpInit(void) {
    std::lock_guard<std::mutex> lock(g_initMutex);
    if (g_state) return &g_state->ops;
    // Run once under the lock and remembered: a failure is final, and a client made after
    // HttpUninit reuses the result.
    static const bool curlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!curlReady) return nullptr;
    auto* state = new (std::nothrow) ClientState;
    if (!state) return nullptr;
    state->ops.create_request = CreateRequest;
    state->ops.set_option = SetOption;
    state->ops.add_header = AddHeader;
    state->ops.add_form_field = AddFormField;
    state->ops.set_callback = SetCallback;
    state->ops.start = Start;
    state->ops.free_request = FreeRequest;
    g_state = state;
    return &state->ops;
}

void HttpUninit(void) {
    ClientState* state = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_initMutex);
        state = g_state;
        // A Start arriving later finds null and refuses; an earlier one is already counted. The
        // lock is released before the wait, so other callers are not held up.
        g_state = nullptr;
    }
    if (!state) return;
    state->closing.store(true);
    std::unique_lock<std::mutex> lock(state->mutex);
    state->idle.wait(lock, [state] { return state->running == 0; });
    // The mutex is part of the state and must be unlocked before the delete.
    lock.unlock();
    delete state;
}

int zlib_compress(unsigned char* dest, unsigned long* dest_len, const unsigned char* source, unsigned long source_len) {
    // A null source is accepted only with length 0.
    if (!dest || !dest_len || (!source && source_len)) return Z_STREAM_ERROR;
    uLongf len = *dest_len;
    const int rc = compress(dest, &len, source, source_len);
    *dest_len = len;
    return rc;
}

int zlib_uncompress(unsigned char* dest, unsigned long* dest_len, const unsigned char* source,
                    unsigned long source_len) {
    if (!dest || !dest_len || (!source && source_len)) return Z_STREAM_ERROR;
    uLongf len = *dest_len;
    const int rc = uncompress(dest, &len, source, source_len);
    *dest_len = len;
    return rc;
}

unsigned long zlib_compressBound(unsigned long source_len) { return compressBound(source_len); }

}  // extern "C"
