/*
 * Passes a tagged block of bytes, or a question for a caption, from one process to another of the
 * same user over Unix stream sockets in the runtime folder. The file name of a socket ends in the
 * process id of its listener, so peers are found by listing the folder. The sending side is plain
 * blocking code with one deadline per exchange. The receiving side runs on the Qt event loop:
 * accept, collect, queue, run the handler, send, drop. Its steps refer to a request by serial
 * number and look it up again each time, because a request can vanish between any two of them.
 */
#include "platform/system/handover_channel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <chrono>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/system/folders.h"

namespace platform {
namespace {

// Request: "GLH1", kind (1 byte), tag (4 bytes), length (4 bytes), payload.
// Answer to kind 1: a signed 64-bit integer. Answer to kind 2: length (4 bytes) and UTF-16 text.
constexpr char kMagic[4] = {'G', 'L', 'H', '1'};
// 4 + 1 + 4 + 4 bytes: the kind is at offset 4, the tag at 5, the length at 9 and the payload at
// 13. Header, OnReadable and Dispatch use these offsets directly, so a change of layout must reach
// all three.
constexpr int kHeaderBytes = 13;
constexpr quint8 kKindData = 1;
constexpr quint8 kKindCaption = 2;
// Longest name part of a socket file; longer names are cut and end in a digest, so that every
// socket name fits a socket address even when reached through a folder descriptor.
constexpr int kMaxNamePart = 48;

using Clock = std::chrono::steady_clock;

// FNV-1a: the same on every run, unlike qHash, because two processes must agree on the name.
quint32 StableDigest(const QByteArray& bytes) {
    quint32 h = 2166136261u;
    // The cast to quint8 matters where char is signed: a byte such as 0xC3 would otherwise be
    // sign-extended and change the upper bits too. The product wraps at 32 bits, which is part of
    // the algorithm.
    for (const char c : bytes) h = (h ^ quint8(c)) * 16777619u;
    return h;
}

// Both sides derive the file name from the same text, so the result depends on nothing but `name`.
// Dots are replaced as well, which leaves the dot added by the prefix functions as the only one:
// "My Win.1" becomes "My_Win_1".
QString Sanitise(const QString& name) {
    QString clean = name;
    for (QChar& c : clean)
        if (!(c.isLetterOrNumber() || c == '-' || c == '_') || c.unicode() > 127) c = '_';
    // A name of 60 characters keeps its first 39, then an underscore and 8 hex digits: 48 in all.
    // The digest is taken from the uncut, unreplaced name, so long names that differ only near the
    // end still get different files.
    if (clean.size() > kMaxNamePart)
        clean = clean.left(kMaxNamePart - 9) + '_' +
                QStringLiteral("%1").arg(StableDigest(name.toUtf8()), 8, 16, QLatin1Char('0'));
    return clean;
}

QString ReceiverPrefix(const QString& windowName) { return "recv-" + Sanitise(windowName) + "."; }
QString WindowPrefix(const QString& windowClass) { return "wnd-" + Sanitise(windowClass) + "."; }

// Signal 0 delivers nothing and only tests whether the process exists; EPERM means it exists but
// may not be signalled. Zero and negative ids are ruled out first because kill() would take them
// as process groups.
bool ProcessAlive(qint64 pid) { return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM); }

// Lists the peers whose socket file starts with `prefix`, the most recently modified first, and
// clears away files of dead processes on the way. A listed peer need not answer: only its process
// id has been tested.
QList<HandoverPeer> FindPeers(const QString& prefix, PeerScope scope = PeerScope::OtherProcesses) {
    const QString folder = RuntimeFolder();
    // Sockets are listed only with QDir::System. The prefix holds no wildcard characters, since
    // Sanitise has replaced them, so the added star is the only one.
    QFileInfoList entries = QDir(folder).entryInfoList({prefix + "*"}, QDir::System | QDir::Files, QDir::Time);
    QList<HandoverPeer> peers;
    for (const QFileInfo& entry : entries) {
        bool ok = false;
        // What follows the prefix must be a whole number. For "recv-Main.4711" and the prefix
        // "recv-Main." that is 4711; a file with any other ending is skipped and not removed.
        const qint64 pid = entry.fileName().mid(prefix.size()).toLongLong(&ok);
        if (!ok || (pid == ::getpid() && scope == PeerScope::OtherProcesses)) continue;
        if (!ProcessAlive(pid)) {
            QFile::remove(entry.absoluteFilePath());  // left behind by a process that died
            continue;
        }
        peers.push_back({pid, entry.absoluteFilePath()});
    }
    return peers;
}

// Asks the kernel, not the peer, who is at the other end. On failure the returned id is 0, which
// is a real user, so callers must look at `ok` too.
uid_t PeerUid(int fd, bool& ok) {
    struct ucred cred {};
    socklen_t len = sizeof cred;
    ok = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0;
    return cred.uid;
}

// The address of a socket file. A path longer than a socket address holds is reached through
// a descriptor of its folder (/proc/self/fd/N/name), which is short whatever the folder.
class SocketAddress {
public:
    // Leaves the address invalid (length 0) when the folder cannot be opened or even the short
    // form does not fit. The object must outlive the bind or connect that uses it, since the short
    // form names a descriptor the destructor closes.
    explicit SocketAddress(const QString& path) {
        const QByteArray native = QFile::encodeName(path);
        QByteArray use = native;
        // The comparison keeps one byte for the closing zero: with a sun_path of 108 bytes, a path
        // of 107 is used as it is and one of 108 goes through the folder.
        if (size_t(native.size()) >= sizeof m_addr.sun_path) {
            const int slash = int(native.lastIndexOf('/'));
            if (slash <= 0) return;
            m_folderFd = ::open(native.left(slash).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (m_folderFd < 0) return;
            use = "/proc/self/fd/" + QByteArray::number(m_folderFd) + native.mid(slash);
            if (size_t(use.size()) >= sizeof m_addr.sun_path) return;
        }
        m_addr.sun_family = AF_UNIX;
        std::memcpy(m_addr.sun_path, use.constData(), size_t(use.size()));
        // The + 1 counts the closing zero, which is there because m_addr starts out zeroed and the
        // copy leaves it alone.
        m_length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(use.size()) + 1);
    }
    ~SocketAddress() {
        if (m_folderFd >= 0) ::close(m_folderFd);
    }
    SocketAddress(const SocketAddress&) = delete;
    SocketAddress& operator=(const SocketAddress&) = delete;

    bool IsValid() const { return m_length > 0; }
    const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&m_addr); }
    socklen_t Length() const { return m_length; }

private:
    sockaddr_un m_addr{};
    socklen_t m_length = 0;
    int m_folderFd = -1;
};

// Never negative, because poll() takes a negative timeout as "wait for ever". Fractions are cut
// off: 2.7 ms left gives 2.
int RemainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// False once the deadline passes or the peer is gone; part of the data may have been sent by then.
// MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that could end the
// process.
bool WriteAll(int fd, const char* p, size_t n, Clock::time_point deadline) {
    while (n > 0) {
        pollfd pfd{fd, POLLOUT, 0};
        if (::poll(&pfd, 1, RemainingMs(deadline)) <= 0) return false;
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);  // the deadline, not the peer, decides
        if (w < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (w <= 0) return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

// Succeeds only with all `n` bytes; a peer that closes early makes recv() return 0 and the read
// fail. With `n` at 0 it succeeds without touching the socket.
bool ReadAll(int fd, char* p, size_t n, Clock::time_point deadline) {
    while (n > 0) {
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, RemainingMs(deadline)) <= 0) return false;
        const ssize_t r = ::recv(fd, p, n, MSG_DONTWAIT);
        if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (r <= 0) return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

// Connects to a peer's socket before the deadline (a receiver whose queue is full is waited
// for, not forever); -1 when it is not there or belongs to someone else.
int Connect(const QString& path, Clock::time_point deadline) {
    const SocketAddress addr(path);
    if (!addr.IsValid()) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // At least 1 ms, because a zero SO_SNDTIMEO means no limit at all. 1500 ms becomes 1 s and
    // 500000 µs.
    const int ms = std::max(1, RemainingMs(deadline));
    const timeval wait{ms / 1000, (ms % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    int rc;
    do {
        rc = ::connect(fd, addr.Get(), addr.Length());
    } while (rc != 0 && errno == EINTR && RemainingMs(deadline) > 0);
    bool ok = false;
    // PeerUid sets `ok` before the last test reads it, as || evaluates from left to right. The
    // check comes before any data is sent, so another user's socket under this name receives
    // nothing.
    if (rc != 0 || PeerUid(fd, ok) != ::getuid() || !ok) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Kind 1, tag 7 and length 300 give "GLH1", 01, 07 00 00 00, 2C 01 00 00. The helpers also cope
// with the odd offsets 5 and 9, where a plain 32-bit store would be misaligned.
QByteArray Header(quint8 kind, quint32 tag, quint32 length) {
    QByteArray header(kHeaderBytes, '\0');
    std::memcpy(header.data(), kMagic, 4);
    header[4] = char(kind);
    qToLittleEndian(tag, header.data() + 5);
    qToLittleEndian(length, header.data() + 9);
    return header;
}

QByteArray NumberAnswer(qint64 value) {
    QByteArray bytes(8, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

}  // namespace

// One accepted connection: what it has sent so far, and later the answer still to send.
struct HandoverEndpoint::Request {
    int fd = -1;
    quint64 serial = 0;
    // Set once on accept, it covers both the receiving and the sending; only a running handler
    // holds it off.
    Clock::time_point deadline;
    QByteArray in;
    QByteArray out;
    bool complete = false;  // the whole request is in: read nothing more
    bool busy = false;      // its handler runs: neither timed out nor dropped for a newcomer
    QSocketNotifier* readable = nullptr;
    QSocketNotifier* writable = nullptr;
};

HandoverEndpoint::HandoverEndpoint(QObject* parent) : QObject(parent) {}

HandoverEndpoint::~HandoverEndpoint() { Close(); }

bool HandoverEndpoint::ListenAsReceiver(const QString& windowName) {
    return ListenAt(RuntimeFolder(), ReceiverPrefix(windowName) + QString::number(::getpid()));
}

bool HandoverEndpoint::ListenAsMainWindow(const QString& windowClass) {
    return ListenAt(RuntimeFolder(), WindowPrefix(windowClass) + QString::number(::getpid()));
}

// Starts over from any earlier state, so listening again under another name gives up the old
// socket. On failure the endpoint is left closed.
bool HandoverEndpoint::ListenAt(const QString& folder, const QString& name) {
    Close();
    const QString path = folder + name;
    const SocketAddress addr(path);
    if (!addr.IsValid()) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const QByteArray native = QFile::encodeName(path);
    ::unlink(native.constData());  // left by a process that had our id
    if (::bind(fd, addr.Get(), addr.Length()) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        ::close(fd);
        return false;
    }
    ::chmod(native.constData(), 0600);
    // Members are set only from here on, when nothing can fail any more, so m_listenFd, m_path and
    // m_acceptor are valid together or not at all.
    m_listenFd = fd;
    m_path = path;
    m_acceptor = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(m_acceptor, &QSocketNotifier::activated, this, &HandoverEndpoint::OnAcceptable);
    // The timer outlives Close() and is reused by the next call.
    if (!m_expiry) {
        m_expiry = new QTimer(this);
        m_expiry->setSingleShot(true);
        connect(m_expiry, &QTimer::timeout, this, &HandoverEndpoint::OnExpiry);
    }
    return true;
}

// May be called at any time, also twice or from inside a handler. m_nextSerial is not reset, so a
// queued Dispatch for a request dropped here cannot hit a later one.
void HandoverEndpoint::Close() {
    while (!m_requests.empty()) Drop(m_requests.front()->serial);
    if (m_expiry) m_expiry->stop();
    if (m_listenFd < 0) return;
    m_acceptor->setEnabled(false);
    m_acceptor->deleteLater();
    m_acceptor = nullptr;
    m_acceptorWaits = false;
    ::close(m_listenFd);
    m_listenFd = -1;
    QFile::remove(m_path);
    m_path.clear();
}

HandoverEndpoint::Request* HandoverEndpoint::Find(quint64 serial) {
    for (const auto& request : m_requests)
        if (request->serial == serial) return request.get();
    return nullptr;
}

// Ends a request in whatever state it is and frees its slot; an unknown serial is ignored.
// Pointers and references to the request are dead afterwards.
void HandoverEndpoint::Drop(quint64 serial) {
    const auto it = std::find_if(m_requests.begin(), m_requests.end(),
                                 [serial](const auto& r) { return r->serial == serial; });
    if (it == m_requests.end()) return;
    Request& request = **it;
    // The notifiers may be the ones whose signal is running: disarmed now, deleted later.
    for (QSocketNotifier* notifier : {request.readable, request.writable}) {
        if (!notifier) continue;
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
    ::close(request.fd);
    m_requests.erase(it);
    // Wakes the accept loop only if it stopped for want of a slot; a pause for want of descriptors
    // ends by its own timer.
    if (m_acceptor && m_acceptorWaits && int(m_requests.size()) < kHandoverMaxOpenRequests) {
        m_acceptorWaits = false;
        m_acceptor->setEnabled(true);
    }
}

// New requests are appended, so the first idle one is the oldest. It returns right after Drop,
// which has changed the list being walked.
bool HandoverEndpoint::DropOldestIdle() {
    for (const auto& request : m_requests) {
        if (request->busy || request->complete) continue;  // whole requests are about to be answered
        Drop(request->serial);
        return true;
    }
    return false;
}

void HandoverEndpoint::OnAcceptable() {
    for (;;) {
        if (int(m_requests.size()) >= kHandoverMaxOpenRequests && !DropOldestIdle()) {
            // Every slot holds a whole request: the queue waits until one is answered.
            m_acceptorWaits = true;
            m_acceptor->setEnabled(false);
            break;
        }
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            // Dropping an idle request frees a descriptor, so accepting is tried again at once.
            // Without that the pending connection would keep the notifier firing.
            if (errno == EMFILE || errno == ENFILE) {
                if (DropOldestIdle()) continue;
                // Out of descriptors for other reasons: let the queue wait a moment, not spin.
                m_acceptor->setEnabled(false);
                QTimer::singleShot(100, this, [this] {
                    if (m_acceptor) m_acceptor->setEnabled(true);
                });
            }
            break;
        }
        bool ok = false;
        if (PeerUid(fd, ok) != ::getuid() || !ok) {
            ::close(fd);
            continue;
        }
        auto request = std::make_unique<Request>();
        // Kept in a local, because `request` is moved into the list below and OnReadable may
        // already have dropped it on return.
        const quint64 serial = m_nextSerial++;
        request->fd = fd;
        request->serial = serial;
        request->deadline = Clock::now() + std::chrono::milliseconds(m_requestTimeoutMs);
        request->readable = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
        connect(request->readable, &QSocketNotifier::activated, this, [this, serial] { OnReadable(serial); });
        m_requests.push_back(std::move(request));
        OnReadable(serial);  // a prompt sender's request is often there already
    }
    ScheduleExpiry();
}

void HandoverEndpoint::OnReadable(quint64 serial) {
    Request* request = Find(serial);
    if (!request || request->complete) return;
    QByteArray& in = request->in;
    for (;;) {
        // Read no further than the request: the header, then the payload it announces.
        qint64 want = kHeaderBytes - in.size();
        // For a payload of 300 bytes, 13 are wanted first; with those in, the length is known and
        // 313 - 13 = 300 are wanted next. An empty payload leaves 0 and ends the loop directly.
        if (want <= 0) {
            const quint32 length = qFromLittleEndian<quint32>(in.constData() + 9);
            if (std::memcmp(in.constData(), kMagic, 4) != 0 || length > quint32(kHandoverMaxBytes)) {
                // Answer may drop the request, and `in` with it, so nothing may touch either
                // afterwards.
                Answer(*request, NumberAnswer(0));  // refused unread
                return;
            }
            // Added in 64 bits, so the sum cannot wrap whatever the limit is.
            want = kHeaderBytes + qint64(length) - in.size();
            if (want == 0) break;
        }
        char buffer[16384];
        const ssize_t n = ::recv(request->fd, buffer, size_t(std::min<qint64>(want, sizeof buffer)), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;  // the rest comes later
        if (n <= 0) {
            Drop(serial);  // the sender gave up
            return;
        }
        in.append(buffer, int(n));
    }
    request->complete = true;
    // Otherwise further bytes or the sender's hang-up would keep firing the notifier while the
    // request waits for its handler.
    request->readable->setEnabled(false);
    // Handled from the event loop, not here: a handler that runs a nested loop then cannot
    // re-enter the accept loop halfway.
    QMetaObject::invokeMethod(this, [this, serial] { Dispatch(serial); }, Qt::QueuedConnection);
}

// Runs the handler for a complete request. A handler that spins its own event loop can be called
// again for another request before it returns.
void HandoverEndpoint::Dispatch(quint64 serial) {
    Request* request = Find(serial);
    if (!request) return;
    const quint8 kind = quint8(request->in[4]);
    const quint32 tag = qFromLittleEndian<quint32>(request->in.constData() + 5);
    // A copy of its own, so the handler's data stays valid even if the request is dropped while it
    // runs.
    const QByteArray payload = request->in.mid(kHeaderBytes);
    request->busy = true;
    QPointer<HandoverEndpoint> alive(this);
    QByteArray answer;
    if (kind == kKindCaption) {
        const QString caption = m_caption ? m_caption() : QString();
        answer = QByteArray(4, '\0');
        // The length counts bytes, not characters: "Abc" is announced as 6. The text itself goes
        // out in the machine's own byte order, which suits two processes on one machine.
        qToLittleEndian(quint32(caption.size() * 2), answer.data());
        answer.append(reinterpret_cast<const char*>(caption.utf16()), caption.size() * 2);
    } else {
        // An unknown kind, or data with no handler set, is answered with 0, so the sender need not
        // wait for its timeout.
        answer = NumberAnswer(kind == kKindData && m_data ? m_data(tag, payload) : 0);
    }
    // The handler may have deleted this endpoint; no member may be read before this test.
    if (!alive) return;
    request = Find(serial);  // the endpoint may have been closed while the handler ran
    if (!request) return;
    request->busy = false;
    Answer(*request, answer);
    ScheduleExpiry();
}

void HandoverEndpoint::Answer(Request& request, const QByteArray& bytes) {
    request.complete = true;
    if (request.readable) request.readable->setEnabled(false);
    request.out = bytes;
    OnWritable(request.serial);
}

// Sends as much as the socket takes. A short answer normally goes out in the first call; the write
// notifier is made only when the buffer is full, since it would otherwise fire all the time.
void HandoverEndpoint::OnWritable(quint64 serial) {
    Request* request = Find(serial);
    if (!request) return;
    while (!request->out.isEmpty()) {
        const ssize_t n = ::send(request->fd, request->out.constData(), size_t(request->out.size()), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!request->writable) {
                request->writable = new QSocketNotifier(qintptr(request->fd), QSocketNotifier::Write, this);
                connect(request->writable, &QSocketNotifier::activated, this, [this, serial] { OnWritable(serial); });
            }
            request->writable->setEnabled(true);
            return;
        }
        if (n <= 0) break;
        request->out.remove(0, int(n));
    }
    Drop(serial);  // answered (or the sender has gone): the sender reads the answer, then the end
}

void HandoverEndpoint::OnExpiry() {
    const auto now = Clock::now();
    // Collected first, because Drop erases from the list this loop walks.
    std::vector<quint64> late;
    for (const auto& request : m_requests)
        if (!request->busy && request->deadline <= now) late.push_back(request->serial);
    for (const quint64 serial : late) Drop(serial);
    ScheduleExpiry();
}

// One timer serves all requests: it is set for the earliest deadline and must be set again
// whenever that may have changed. Busy requests do not count; Dispatch calls this again once the
// handler is done.
void HandoverEndpoint::ScheduleExpiry() {
    if (!m_expiry) return;
    bool any = false;
    Clock::time_point first{};
    for (const auto& request : m_requests) {
        if (request->busy) continue;
        if (!any || request->deadline < first) first = request->deadline;
        any = true;
    }
    if (!any) {
        m_expiry->stop();
        return;
    }
    // RemainingMs rounds down, so the extra millisecond keeps the timer from firing just before
    // the deadline and finding nothing late.
    m_expiry->start(RemainingMs(first) + 1);
}

QList<HandoverPeer> FindReceivers(const QString& windowName, PeerScope scope) {
    return FindPeers(ReceiverPrefix(windowName), scope);
}

// A cheap test that does not connect: the process lives and its socket file is still there.
// lstat() makes a symbolic link of that name count as absent.
bool IsPeerPresent(const HandoverPeer& peer) {
    if (!ProcessAlive(peer.pid)) return false;
    struct stat st {};
    return ::lstat(QFile::encodeName(peer.socketPath).constData(), &st) == 0 && S_ISSOCK(st.st_mode);
}

QList<HandoverPeer> FindMainWindows(const QString& windowClass) { return FindPeers(WindowPrefix(windowClass)); }

// Blocks the calling thread, so the peer must not be an endpoint served by that same thread. The
// result 0 also stands for too much data, no connection or a timeout; after a timeout the receiver
// may still have handled the data.
qint64 SendHandover(const HandoverPeer& peer, quint32 tag, const QByteArray& data, int timeoutMs) {
    if (data.size() > kHandoverMaxBytes) return 0;
    // One deadline for connecting, sending and waiting, so the time the receiver's handler takes
    // counts too.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const int fd = Connect(peer.socketPath, deadline);
    if (fd < 0) return 0;
    const QByteArray message = Header(kKindData, tag, quint32(data.size())) + data;
    qint64 result = 0;
    char answer[8];
    if (WriteAll(fd, message.constData(), size_t(message.size()), deadline) &&
        ReadAll(fd, answer, sizeof answer, deadline))
        result = qFromLittleEndian<qint64>(answer);
    ::close(fd);
    return result;
}

bool QueryCaption(const HandoverPeer& peer, QString& caption, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const int fd = Connect(peer.socketPath, deadline);
    if (fd < 0) return false;
    const QByteArray message = Header(kKindCaption, 0, 0);
    bool ok = WriteAll(fd, message.constData(), size_t(message.size()), deadline);
    char lengthBytes[4];
    ok = ok && ReadAll(fd, lengthBytes, 4, deadline);
    const quint32 length = ok ? qFromLittleEndian<quint32>(lengthBytes) : 0;
    // The announced length is checked before it is relied on; an odd one cannot be UTF-16, which
    // has two bytes per unit.
    ok = ok && length <= quint32(kHandoverMaxBytes) && length % 2 == 0;
    QByteArray text(int(length), '\0');
    ok = ok && ReadAll(fd, text.data(), length, deadline);
    ::close(fd);
    // `caption` is written only on full success and otherwise keeps its old value. 6 bytes make 3
    // characters.
    if (ok) caption = QString(reinterpret_cast<const QChar*>(text.constData()), int(length / 2));
    return ok;
}

}  // namespace platform
