#pragma once
// The hand-over transport between viewer processes of one user: a local socket per receiver
// (named by its window name and process id) and per main window (named by its window class and
// process id; it also answers its caption). A send carries a tag and bytes and waits for the
// receiver's integer answer, with a time-out so that a hung peer cannot hang the sender.
// Only processes of the same user can connect: the sockets live in the user's private runtime
// folder and every connection's peer is checked.
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace platform {

// Payloads above this are refused unread: a command line is never longer.
constexpr int kHandoverMaxBytes = 65536;
constexpr int kHandoverTimeoutMs = 5000;
// Requests an endpoint reads at once. A connection that sends nothing, or half a request, holds
// one until the time-out; when all are held, the oldest is dropped for the newcomer, so that
// stuck clients can neither use up the process's descriptors nor shut out a real hand-over.
constexpr int kHandoverMaxOpenRequests = 32;

// A listening endpoint, on the thread that creates it (the window thread).
class HandoverEndpoint : public QObject {
    Q_OBJECT
public:
    // Answers a copy-data message; the result goes back to the sender. Called from the event
    // loop once the whole request is in; it may run a nested loop, or close the endpoint.
    using DataHandler = std::function<qint64(quint32 tag, const QByteArray& data)>;
    using CaptionProvider = std::function<QString()>;

    explicit HandoverEndpoint(QObject* parent = nullptr);
    ~HandoverEndpoint() override;

    // Listens as the receiver with this window name in this process.
    bool ListenAsReceiver(const QString& windowName);
    // Listens as a main window of this class in this process.
    bool ListenAsMainWindow(const QString& windowClass);
    void Close();
    QString SocketPath() const { return m_path; }

    void SetDataHandler(DataHandler handler) { m_data = std::move(handler); }
    void SetCaptionProvider(CaptionProvider provider) { m_caption = std::move(provider); }
    // How long a connection may take to deliver its whole request (the sender's own time-out
    // by default) before it is closed unanswered.
    void SetRequestTimeout(int ms) { m_requestTimeoutMs = ms; }
    // Connections accepted and not yet closed.
    int OpenRequestCount() const { return int(m_requests.size()); }

private:
    struct Request;
    bool ListenAt(const QString& folder, const QString& name);
    void OnAcceptable();
    void OnReadable(quint64 serial);
    void OnWritable(quint64 serial);
    void Dispatch(quint64 serial);
    void Answer(Request& request, const QByteArray& bytes);
    Request* Find(quint64 serial);
    void Drop(quint64 serial);
    bool DropOldestIdle();
    void OnExpiry();
    void ScheduleExpiry();

    int m_listenFd = -1;
    QSocketNotifier* m_acceptor = nullptr;
    bool m_acceptorWaits = false;  // paused until a request slot frees
    QTimer* m_expiry = nullptr;
    std::vector<std::unique_ptr<Request>> m_requests;  // in the order they were accepted
    quint64 m_nextSerial = 1;
    int m_requestTimeoutMs = kHandoverTimeoutMs;
    QString m_path;
    DataHandler m_data;
    CaptionProvider m_caption;
};

// An endpoint of another live process of this user.
struct HandoverPeer {
    qint64 pid = 0;
    QString socketPath;
};

enum class PeerScope { OtherProcesses, AnyProcess };

// The receivers with this window name, newest first: in other processes unless asked for any
// (a message channel's two ends may live in one process, as a window finds its own windows).
QList<HandoverPeer> FindReceivers(const QString& windowName, PeerScope scope = PeerScope::OtherProcesses);
// The endpoint is still there: its process lives and its socket has not been closed.
bool IsPeerPresent(const HandoverPeer& peer);
// The main windows of this class in other processes, newest first.
QList<HandoverPeer> FindMainWindows(const QString& windowClass);

// Sends a copy-data message and returns the receiver's answer; 0 when it cannot be reached,
// refuses, or does not answer within the time-out. Needs no event loop.
qint64 SendHandover(const HandoverPeer& peer, quint32 tag, const QByteArray& data,
                    int timeoutMs = kHandoverTimeoutMs);
// Asks a main window for its caption; false when it cannot be reached.
bool QueryCaption(const HandoverPeer& peer, QString& caption, int timeoutMs = kHandoverTimeoutMs);

}  // namespace platform
