#include "platform/system/handover_channel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QtEndian>
#include <algorithm>
#include <chrono>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/system/folders.h"

namespace platform {
namespace {

// Request: "GLH1", kind (1 byte), tag (4 bytes), length (4 bytes), payload.
// Answer to kind 1: a signed 64-bit integer. Answer to kind 2: length (4 bytes) and UTF-16 text.
constexpr char kMagic[4] = {'G', 'L', 'H', '1'};
constexpr int kHeaderBytes = 13;
constexpr quint8 kKindData = 1;
constexpr quint8 kKindCaption = 2;

QString Sanitise(const QString& name) {
    QString clean = name;
    for (QChar& c : clean)
        if (!(c.isLetterOrNumber() || c == '-' || c == '_') || c.unicode() > 127) c = '_';
    return clean;
}

QString ReceiverPrefix(const QString& windowName) { return "recv-" + Sanitise(windowName) + "."; }
QString WindowPrefix(const QString& windowClass) { return "wnd-" + Sanitise(windowClass) + "."; }

bool ProcessAlive(qint64 pid) { return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM); }

QList<HandoverPeer> FindPeers(const QString& prefix) {
    const QString folder = RuntimeFolder();
    QFileInfoList entries = QDir(folder).entryInfoList({prefix + "*"}, QDir::System | QDir::Files, QDir::Time);
    QList<HandoverPeer> peers;
    for (const QFileInfo& entry : entries) {
        bool ok = false;
        const qint64 pid = entry.fileName().mid(prefix.size()).toLongLong(&ok);
        if (!ok || pid == ::getpid()) continue;
        if (!ProcessAlive(pid)) {
            QFile::remove(entry.absoluteFilePath());  // left behind by a process that died
            continue;
        }
        peers.push_back({pid, entry.absoluteFilePath()});
    }
    return peers;
}

uid_t PeerUid(int fd, bool& ok) {
    struct ucred cred {};
    socklen_t len = sizeof cred;
    ok = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0;
    return cred.uid;
}

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

bool WriteAll(int fd, const char* p, size_t n, Clock::time_point deadline) {
    while (n > 0) {
        pollfd pfd{fd, POLLOUT, 0};
        if (::poll(&pfd, 1, RemainingMs(deadline)) <= 0) return false;
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (w <= 0) return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

bool ReadAll(int fd, char* p, size_t n, Clock::time_point deadline) {
    while (n > 0) {
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, RemainingMs(deadline)) <= 0) return false;
        const ssize_t r = ::recv(fd, p, n, 0);
        if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (r <= 0) return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

// Connects to a peer's socket; -1 when it is not there or belongs to someone else.
int Connect(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un addr{};
    if (size_t(native.size()) >= sizeof addr.sun_path) return -1;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, native.constData(), size_t(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    bool ok = false;
    if (PeerUid(fd, ok) != ::getuid() || !ok) {
        ::close(fd);
        return -1;
    }
    return fd;
}

QByteArray Header(quint8 kind, quint32 tag, quint32 length) {
    QByteArray header(kHeaderBytes, '\0');
    std::memcpy(header.data(), kMagic, 4);
    header[4] = char(kind);
    qToLittleEndian(tag, header.data() + 5);
    qToLittleEndian(length, header.data() + 9);
    return header;
}

}  // namespace

HandoverEndpoint::HandoverEndpoint(QObject* parent) : QObject(parent) {}

HandoverEndpoint::~HandoverEndpoint() { Close(); }

bool HandoverEndpoint::ListenAsReceiver(const QString& windowName) {
    return ListenAt(RuntimeFolder() + ReceiverPrefix(windowName) + QString::number(::getpid()));
}

bool HandoverEndpoint::ListenAsMainWindow(const QString& windowClass) {
    return ListenAt(RuntimeFolder() + WindowPrefix(windowClass) + QString::number(::getpid()));
}

bool HandoverEndpoint::ListenAt(const QString& path) {
    Close();
    QLocalServer::removeServer(path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        delete m_server;
        m_server = nullptr;
        return false;
    }
    m_path = path;
    connect(m_server, &QLocalServer::newConnection, this, &HandoverEndpoint::OnConnection);
    return true;
}

void HandoverEndpoint::Close() {
    if (!m_server) return;
    m_server->close();
    delete m_server;
    m_server = nullptr;
    QFile::remove(m_path);
    m_path.clear();
}

void HandoverEndpoint::OnConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        bool ok = false;
        const uid_t uid = PeerUid(int(socket->socketDescriptor()), ok);
        if (!ok || uid != ::getuid()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadable(socket); });
        if (socket->bytesAvailable() > 0) OnReadable(socket);
    }
}

void HandoverEndpoint::OnReadable(QLocalSocket* socket) {
    if (socket->property("answered").toBool()) return;
    if (socket->bytesAvailable() < kHeaderBytes) return;
    const QByteArray header = socket->peek(kHeaderBytes);
    const quint8 kind = quint8(header[4]);
    const quint32 tag = qFromLittleEndian<quint32>(header.constData() + 5);
    const quint32 length = qFromLittleEndian<quint32>(header.constData() + 9);
    auto answer = [socket](const QByteArray& bytes) {
        socket->setProperty("answered", true);
        socket->write(bytes);
        socket->flush();
        socket->disconnectFromServer();
    };
    auto answerNumber = [&](qint64 value) {
        QByteArray bytes(8, '\0');
        qToLittleEndian(value, bytes.data());
        answer(bytes);
    };
    if (std::memcmp(header.constData(), kMagic, 4) != 0 || length > quint32(kHandoverMaxBytes)) {
        answerNumber(0);
        return;
    }
    if (socket->bytesAvailable() < kHeaderBytes + qint64(length)) return;
    socket->read(kHeaderBytes);
    const QByteArray payload = socket->read(length);
    if (kind == kKindCaption) {
        const QString caption = m_caption ? m_caption() : QString();
        QByteArray bytes(4, '\0');
        qToLittleEndian(quint32(caption.size() * 2), bytes.data());
        bytes.append(reinterpret_cast<const char*>(caption.utf16()), caption.size() * 2);
        answer(bytes);
        return;
    }
    answerNumber(kind == kKindData && m_data ? m_data(tag, payload) : 0);
}

QList<HandoverPeer> FindReceivers(const QString& windowName) { return FindPeers(ReceiverPrefix(windowName)); }

QList<HandoverPeer> FindMainWindows(const QString& windowClass) { return FindPeers(WindowPrefix(windowClass)); }

qint64 SendHandover(const HandoverPeer& peer, quint32 tag, const QByteArray& data, int timeoutMs) {
    if (data.size() > kHandoverMaxBytes) return 0;
    const int fd = Connect(peer.socketPath);
    if (fd < 0) return 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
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
    const int fd = Connect(peer.socketPath);
    if (fd < 0) return false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const QByteArray message = Header(kKindCaption, 0, 0);
    bool ok = WriteAll(fd, message.constData(), size_t(message.size()), deadline);
    char lengthBytes[4];
    ok = ok && ReadAll(fd, lengthBytes, 4, deadline);
    const quint32 length = ok ? qFromLittleEndian<quint32>(lengthBytes) : 0;
    ok = ok && length <= quint32(kHandoverMaxBytes) && length % 2 == 0;
    QByteArray text(int(length), '\0');
    ok = ok && ReadAll(fd, text.data(), length, deadline);
    ::close(fd);
    if (ok) caption = QString(reinterpret_cast<const QChar*>(text.constData()), int(length / 2));
    return ok;
}

}  // namespace platform
