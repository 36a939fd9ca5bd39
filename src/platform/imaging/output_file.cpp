/*
 * Gathers appended bytes in memory and hands them to the descriptor in large writes, with
 * positioned writes going past the buffer once it is flushed. The first failed write sets a flag
 * that makes later writes and the final close report failure. Bytes still buffered reach the file
 * only through a flush, so a caller must end with Finish; the destructor just closes.
 */
#include "platform/imaging/output_file.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace imaging {
namespace {

constexpr std::size_t kBufferBytes = std::size_t(1) << 20;

bool WriteFully(int fd, const std::uint8_t* p, std::size_t size, std::uint64_t* offset) {
    while (size > 0) {
        const ssize_t n = offset ? ::pwrite(fd, p, size, off_t(*offset)) : ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        // A zero return counts as failure, or the loop could spin forever; a short write of 100
        // out of 300 goes round again with 200 left.
        if (n <= 0) return false;
        p += n;
        size -= std::size_t(n);
        if (offset) *offset += std::uint64_t(n);
    }
    return true;
}

}  // namespace

OutputFile::~OutputFile() {
    if (m_fd >= 0) ::close(m_fd);
}

bool OutputFile::Open(const QString& path) {
    if (m_fd >= 0 || path.isEmpty()) return false;
    const QByteArray name = QFile::encodeName(path);
    m_fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (m_fd < 0) return false;
    struct stat st {};
    // Checked on the open descriptor, not the path, so the answer is about the very file that will
    // be written.
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0) {
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    m_buffer.reserve(kBufferBytes);
    return true;
}

bool OutputFile::Flush() {
    if (m_failed || m_fd < 0) return false;
    if (!m_buffer.empty() && !WriteFully(m_fd, m_buffer.data(), m_buffer.size(), nullptr)) m_failed = true;
    m_buffer.clear();
    return !m_failed;
}

bool OutputFile::Write(const void* data, std::size_t size) {
    if (m_failed || m_fd < 0) return false;
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (m_buffer.size() + size > kBufferBytes) {
        if (!Flush()) return false;
        // With 600,000 bytes held, 500,000 more exceed 1,048,576: the old bytes are flushed and
        // the new ones buffered. Only blocks of at least a full buffer skip the copy.
        if (size >= kBufferBytes) {
            if (!WriteFully(m_fd, p, size, nullptr)) m_failed = true;
            return !m_failed;
        }
    }
    m_buffer.insert(m_buffer.end(), p, p + size);
    return true;
}

bool OutputFile::WriteAt(std::uint64_t offset, const void* data, std::size_t size) {
    if (!Flush()) return false;
    // pwrite leaves the descriptor's position alone, so later appends continue where they stopped.
    if (!WriteFully(m_fd, static_cast<const std::uint8_t*>(data), size, &offset)) m_failed = true;
    return !m_failed;
}

bool OutputFile::Finish() {
    if (m_fd < 0) return false;
    const bool flushed = Flush();
    // Closes even after a failed flush, since some file systems report write errors only here.
    const bool closed = ::close(m_fd) == 0;
    m_fd = -1;
    return flushed && closed && !m_failed;
}

}  // namespace imaging
