#pragma once
// Sends this process's standard output or error into a temporary file for the
// lifetime of the object, so tests can read what the loggers echoed.
#include <QByteArray>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

class StreamCapture {
public:
    explicit StreamCapture(FILE* stream) : m_stream(stream), m_fd(::fileno(stream)) {
        m_file.open();
        std::fflush(m_stream);
        m_saved = ::dup(m_fd);
        ::dup2(m_file.handle(), m_fd);
    }
    ~StreamCapture() { Restore(); }

    // Everything written so far; stops the capture.
    QByteArray Take() {
        Restore();
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    void Restore() {
        if (m_saved < 0) return;
        std::fflush(m_stream);
        ::dup2(m_saved, m_fd);
        ::close(m_saved);
        m_saved = -1;
    }

    FILE* m_stream;
    int m_fd;
    int m_saved = -1;
    QTemporaryFile m_file;
};
