#pragma once
// A real HTTP server on the loopback interface for one test (tests/support/loopback_http_server.py,
// run with python3): it records every request into a folder and answers as configured. Started
// by the constructor, ended by the destructor (only the process it started).
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <utility>

#include "support/child_process.h"
#include "support/wait_limits.h"

struct LoopbackReply {
    LoopbackReply() = default;
    LoopbackReply(int status, QByteArray body, double delaySeconds = 0, bool hang = false, qint64 bigBytes = 0,
                  QByteArray location = {})
        : status(status), body(std::move(body)), delaySeconds(delaySeconds), hang(hang), bigBytes(bigBytes),
          location(std::move(location)) {}
    int status = 200;
    QByteArray body;
    double delaySeconds = 0;
    bool hang = false;        // never answers
    qint64 bigBytes = 0;      // answers this many filler bytes instead of the body
    QByteArray location;      // a Location header (a redirect when the status says so)
    bool gzip = false;        // the body gzip-compressed for a client that accepts that
};

// One received request, as it came: the request line, the headers and the body.
struct RecordedRequest {
    QByteArray method, path;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QByteArray Header(const QByteArray& name) const {
        for (const auto& [n, v] : headers)
            if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
        return {};
    }
};

class LoopbackHttpServer {
public:
    explicit LoopbackHttpServer(const LoopbackReply& reply = {}) {
        QStringList args{QStringLiteral(GLIMMORA_SOURCE_DIR "/tests/support/loopback_http_server.py"),
                         QStringLiteral("--record-dir"), m_dir.filePath(QStringLiteral("requests")),
                         QStringLiteral("--status"), QString::number(reply.status)};
        QDir().mkpath(m_dir.filePath(QStringLiteral("requests")));
        const QString bodyFile = m_dir.filePath(QStringLiteral("body"));
        QFile f(bodyFile);
        if (f.open(QIODevice::WriteOnly)) f.write(reply.body);
        f.close();
        args << QStringLiteral("--body-file") << bodyFile;
        if (reply.delaySeconds > 0) args << QStringLiteral("--delay") << QString::number(reply.delaySeconds);
        if (reply.hang) args << QStringLiteral("--hang");
        if (reply.bigBytes > 0) args << QStringLiteral("--big") << QString::number(reply.bigBytes);
        if (!reply.location.isEmpty()) args << QStringLiteral("--location") << QString::fromUtf8(reply.location);
        if (reply.gzip) args << QStringLiteral("--gzip");
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("python3"), args);
        if (!m_process.waitForStarted(kProgramWaitMs)) return;
        QElapsedTimer t;
        t.start();
        while (!m_process.canReadLine() && t.elapsed() < kProgramWaitMs && m_process.state() == QProcess::Running)
            m_process.waitForReadyRead(100);
        m_port = m_process.readLine().trimmed().toInt();
    }
    ~LoopbackHttpServer() { EndChildProcess(m_process); }

    // 0 when the server did not come up.
    int Port() const { return m_port; }
    QString HostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    QString Url(const QString& path) const { return QStringLiteral("http://%1%2").arg(HostAndPort(), path); }
    void Stop() { EndChildProcess(m_process); }

    // The requests received so far, in order.
    QList<RecordedRequest> Requests() const {
        QList<RecordedRequest> out;
        for (int n = 1;; ++n) {
            QFile f(m_dir.filePath(QStringLiteral("requests/request-%1").arg(n)));
            if (!f.open(QIODevice::ReadOnly)) break;
            out << Parse(f.readAll());
        }
        return out;
    }
    // Waits until `count` requests arrived; false at the bound.
    bool WaitForRequests(int count, int boundMs = kRequestWaitMs) const {
        QElapsedTimer t;
        t.start();
        while (Requests().size() < count) {
            if (t.elapsed() > boundMs) return false;
            QThread::msleep(10);
        }
        return true;
    }

private:
    static RecordedRequest Parse(const QByteArray& raw) {
        RecordedRequest r;
        const int end = raw.indexOf("\r\n\r\n");
        const QList<QByteArray> lines = raw.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r.method = first.value(0);
        r.path = first.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const int colon = line.indexOf(':');
            if (colon > 0) r.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        r.body = end < 0 ? QByteArray() : raw.mid(end + 4);
        return r;
    }

    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

// The fields of a multipart/form-data body in their order, by the boundary of its Content-Type.
inline QList<QPair<QByteArray, QByteArray>> MultipartFields(const RecordedRequest& r) {
    QList<QPair<QByteArray, QByteArray>> fields;
    const QByteArray type = r.Header("Content-Type");
    const int at = type.indexOf("boundary=");
    if (at < 0) return fields;
    QByteArray boundary = type.mid(at + 9);
    if (boundary.startsWith('"')) boundary = boundary.mid(1, boundary.indexOf('"', 1) - 1);
    const QByteArray delimiter = "--" + boundary;
    int pos = r.body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        if (r.body.mid(pos, 2) == "--") break;
        pos += 2;  // CRLF after the delimiter
        const int headEnd = r.body.indexOf("\r\n\r\n", pos);
        const int next = r.body.indexOf("\r\n" + delimiter, headEnd);
        if (headEnd < 0 || next < 0) break;
        const QByteArray head = r.body.mid(pos, headEnd - pos);
        const int n = head.indexOf("name=\"");
        const QByteArray name = n < 0 ? QByteArray() : head.mid(n + 6, head.indexOf('"', n + 6) - n - 6);
        fields.append({name, r.body.mid(headEnd + 4, next - headEnd - 4)});
        pos = next + 2;
    }
    return fields;
}
