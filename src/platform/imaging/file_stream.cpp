/*
 * Gives decoders bounded, checked access to a regular file and vets the sizes they want to
 * allocate or copy. A range adds its own start to a position and hands the read to the stream,
 * which uses positioned reads and so keeps no cursor. The sequential reader keeps the cursor
 * itself and refills a chunk buffer only when its position leaves the buffered bytes. Its failure
 * flag is sticky: once a refill fails, later refills are refused.
 */
#include "platform/imaging/file_stream.h"

#include "platform/imaging/memory_bitmap.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace imaging {

std::shared_ptr<FileStream> FileStream::Open(const QString& path) {
    if (path.isEmpty()) return nullptr;
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK keeps a FIFO named like a picture from blocking the open.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat st {};
    // The check is made on the open descriptor, so it describes the very file that will be read. A
    // folder can be opened read-only on Linux, and it is turned away here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // The constructor is private, so std::make_shared could not reach it.
    return std::shared_ptr<FileStream>(new FileStream(fd, std::uint64_t(st.st_size)));
}

FileStream::~FileStream() {
    if (m_fd >= 0) ::close(m_fd);
}

std::int64_t FileStream::ReadSomeAt(std::uint64_t offset, std::size_t length, void* buffer) const {
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    // pread may deliver less than asked without being at the end, so the loop goes on until the
    // request is full or a read returns 0. An error after some bytes gives -1, not the partial
    // count.
    while (done < length) {
        const ssize_t n = ::pread(m_fd, out + done, length - done, off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;  // end of file
        done += std::size_t(n);
    }
    return std::int64_t(done);
}

bool FileStream::ReadAt(std::uint64_t offset, std::size_t length, void* buffer) const {
    if (length == 0) return true;
    // Subtracting after the first test avoids a wrapping offset + length. With size 100 and offset
    // 90, a length of 20 is compared with the 10 bytes left and refused.
    if (offset > m_size || length > m_size - offset) return false;
    return ReadSomeAt(offset, length, buffer) == std::int64_t(length);
}

bool FileRange::ReadAt(std::uint64_t pos, std::size_t count, void* buffer) const {
    if (!stream || pos > length || count > length - pos) return false;
    return stream->ReadAt(offset + pos, count, buffer);
}

bool FileRange::ReadAll(std::vector<std::uint8_t>& out) const {
    // The limit comes before the resize, so a huge window is refused without trying to allocate
    // it. If the read then fails, `out` keeps its new size and its bytes mean nothing.
    if (!stream || length > MaxPixelBytes()) return false;
    try {
        out.resize(std::size_t(length));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return ReadAt(0, std::size_t(length), out.data());
}

bool StreamReader::Fill() {
    constexpr std::size_t kChunk = 64 * 1024;
    if (m_failed || m_pos >= m_range.length || !m_range.stream) return false;
    if (m_buffer.size() < kChunk) m_buffer.resize(kChunk);
    const std::size_t want = std::size_t(std::min<std::uint64_t>(kChunk, m_range.length - m_pos));
    const std::int64_t got = m_range.stream->ReadSomeAt(m_range.offset + m_pos, want, m_buffer.data());
    // The range promised bytes at this position, so even a plain end of file counts as a failure.
    // Reaching the end of the range returns false earlier and leaves m_failed unset.
    if (got <= 0) {
        m_failed = true;
        return false;
    }
    m_bufferStart = m_pos;
    m_bufferLength = std::size_t(got);
    return true;
}

std::size_t StreamReader::ReadSome(void* buffer, std::size_t count) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        // Seek and Skip move only m_pos, so a jump within the buffered bytes costs no new read.
        if (m_pos < m_bufferStart || m_pos >= m_bufferStart + m_bufferLength) {
            if (!Fill()) break;
        }
        const std::size_t at = std::size_t(m_pos - m_bufferStart);
        const std::size_t n = std::min(count - done, m_bufferLength - at);
        std::memcpy(out + done, m_buffer.data() + at, n);
        done += n;
        m_pos += n;
    }
    return done;
}

bool StreamReader::Read(void* buffer, std::size_t count) { return ReadSome(buffer, count) == count; }

bool StreamReader::Skip(std::uint64_t count) {
    if (count > m_range.length - std::min(m_pos, m_range.length)) {
        // A skip past the end parks the position at the end, so a caller that ignores the result
        // gets a failed read next.
        m_pos = m_range.length;
        return false;
    }
    m_pos += count;
    return true;
}

bool StreamReader::Seek(std::uint64_t pos) {
    if (pos > m_range.length) return false;
    m_pos = pos;
    return true;
}

bool PixelsFit(std::int64_t width, std::int64_t height, int bitsPerPixel) {
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return false;
    return ByteCount(AlignedStride(width, bitsPerPixel), std::uint64_t(height)) <= MaxPixelBytes();
}

bool CheckCopyRequest(Size size, PixelFormat format, const Rect* rect, std::size_t stride,
                      std::size_t bufferSize, const std::uint8_t* buffer, Rect& resolved) {
    const Rect r = rect ? *rect : Rect{0, 0, size.width, size.height};
    const int bpp = BitsPerPixel(format);
    if (!buffer || bpp == 0) return false;
    if (r.x < 0 || r.y < 0 || r.width <= 0 || r.height <= 0) return false;
    if (std::int64_t(r.x) + r.width > size.width || std::int64_t(r.y) + r.height > size.height) return false;
    const std::uint64_t rowBytes = std::uint64_t(r.width) * std::uint64_t(bpp / 8);
    // The last row needs only its pixels, not a full stride. With rowBytes 40, stride 64 and
    // height 3, 168 bytes pass because (168 - 40) / 64 is 2, while 167 bytes give 1 and fail.
    if (stride < rowBytes || rowBytes > bufferSize) return false;
    // Division, not multiplication: a huge stride must not wrap around and pass.
    if (r.height > 1 && (bufferSize - rowBytes) / stride < std::uint64_t(r.height - 1)) return false;
    resolved = r;
    return true;
}

bool DecodedRows::Allocate(int width, int height, PixelFormat format) {
    const int bpp = BitsPerPixel(format);
    if (!PixelsFit(width, height, bpp)) return false;
    stride = std::size_t(AlignedStride(width, bpp));
    try {
        // Rows start as zeros, so those a decoder never reaches have defined contents.
        pixels.assign(std::size_t(ByteCount(stride, std::uint64_t(height))), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace imaging
