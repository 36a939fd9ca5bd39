/* Quorra: the product's HTTP form requests. Plain C, loaded on demand by the viewer
 * ("Quorra.dll", here libQuorra.so in the program folder).
 *
 * HttpInit hands out the client: a table of operations. A request is made by the client,
 * filled (options, headers, form fields, completion callback) and started; from then on the
 * component owns it and reports its end exactly once, on its own thread, through the callback.
 *
 * What a request does on the wire, whatever the caller asks: connect within 10 s, all within
 * 30 s (the options "connect_timeout_ms" and "timeout_ms" shorten or lengthen that); no
 * redirect is followed; an https peer's certificate and name are verified; a reply body of more
 * than 1 MiB is refused (the request ends as failed, the rest is never read). */
#ifndef QUORRA_H
#define QUORRA_H

#include <stddef.h>
#include <uchar.h>

#if defined(__GNUC__)
#define QUORRA_EXPORT __attribute__((visibility("default")))
#else
#define QUORRA_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Request kinds of start(). */
#define QUORRA_KIND_GET 1
#define QUORRA_KIND_POST_FORM 2 /* multipart/form-data made of the form fields, in the order added */

/* Completion states. */
#define QUORRA_STATE_FAILED 0    /* no answer: no connection, time-out, reply too large, transport error */
#define QUORRA_STATE_CANCELLED 1 /* the caller's stop check said so, or HttpUninit ran */
#define QUORRA_STATE_ANSWERED 2  /* the server answered; http_status and body say what */

/* Largest reply body taken. */
#define QUORRA_MAX_REPLY_BYTES (1024 * 1024)

typedef struct QuorraCompletion {
    int state;
    int http_status;  /* 0 unless answered */
    const char* body; /* the reply body as received (UTF-8 for text), NUL-terminated; never null */
    size_t body_size; /* bytes before the terminating NUL */
} QuorraCompletion;

/* Called once when a started request ends, on the component's thread. `unused` is always null.
 * The record lives only during the call. */
typedef void (*QuorraCompleteFn)(void* user, void* unused, const QuorraCompletion* record);
/* Asked now and then while a request runs, on the component's thread; non-zero ends it as
 * cancelled. May be null. */
typedef int (*QuorraStopCheckFn)(void* user);

typedef struct QuorraRequest QuorraRequest;

typedef struct QuorraClient {
    /* A new empty request, or null when out of memory. */
    QuorraRequest* (*create_request)(struct QuorraClient* client);
    /* "ungzip" 1: ask for and unpack a gzip-compressed reply (0: plain only); "gzip" 0: the request
     * body goes uncompressed (1, compressing the form, is not offered: answers 0);
     * "connect_timeout_ms", "timeout_ms": limits above 0. Non-zero when taken. */
    int (*set_option)(QuorraRequest* request, const char* name, int value);
    /* Headers and form fields are copied. Header names and values must not hold line breaks
     * (answers 0). A "Content-Type" of multipart/form-data gets its boundary added. */
    int (*add_header)(QuorraRequest* request, const char* name, const char* value);
    int (*add_form_field)(QuorraRequest* request, const char* name, const char* value);
    void (*set_callback)(QuorraRequest* request, QuorraCompleteFn complete, QuorraStopCheckFn stop, void* user);
    /* Starts the request to `url` (NUL-terminated UTF-16; http or https only) and takes it over.
     * Non-zero when started: the callback then runs exactly once. 0 when not (bad kind or address,
     * no thread): the request is freed and the callback never runs. */
    int (*start)(QuorraRequest* request, int kind, const char16_t* url);
    /* Frees a request that was never started. */
    void (*free_request)(QuorraRequest* request);
} QuorraClient;

/* The process's client, made on the first call (any thread); null when libcurl cannot start. */
QUORRA_EXPORT QuorraClient* HttpInit(void);
/* Cancels the running requests, waits for their callbacks to end, and frees the client.
 * Not to be called from a callback. */
QUORRA_EXPORT void HttpUninit(void);

/* zlib's one-shot calls: Z_OK (0) on success, a zlib error code otherwise; *dest_len is the
 * room in dest on entry and the bytes written on return. */
QUORRA_EXPORT int zlib_compress(unsigned char* dest, unsigned long* dest_len, const unsigned char* source,
                                unsigned long source_len);
QUORRA_EXPORT int zlib_uncompress(unsigned char* dest, unsigned long* dest_len, const unsigned char* source,
                                  unsigned long source_len);
QUORRA_EXPORT unsigned long zlib_compressBound(unsigned long source_len);

#ifdef __cplusplus
}
#endif

#endif
