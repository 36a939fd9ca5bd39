#pragma once
// Read-only access to a picture file with ordinary positioned reads (pread), never a memory map:
// a file truncated by another program while we hold it gives a failed read, not a crash.
// pread has no shared file offset, so one stream can be read from several threads at once;
// each reader keeps its own position (StreamReader).
#include "platform/imaging/bitmap_source.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace imaging {

class FileStream {
public:
    // Opens the file for reading without locking it; nullptr for a missing file, a folder or no access.
    static std::shared_ptr<FileStream> Open(const QString& path);
    ~FileStream();
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    // The size seen when the file was opened.
    std::uint64_t Size() const { return m_size; }
    // Reads exactly `length` bytes at `offset`; false on a short read (the file shrank) or an error.
    bool ReadAt(std::uint64_t offset, std::size_t length, void* buffer) const;
    // Reads up to `length` bytes at `offset`; the number read, or -1 on an error.
    std::int64_t ReadSomeAt(std::uint64_t offset, std::size_t length, void* buffer) const;

private:
    FileStream(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}
    int m_fd;
    std::uint64_t m_size;
};

using FileStreamPtr = std::shared_ptr<FileStream>;

// A window [offset, offset + length) of a file: a whole file, or one image inside an icon file.
struct FileRange {
    FileStreamPtr stream;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;

    static FileRange Whole(const FileStreamPtr& stream) { return {stream, 0, stream ? stream->Size() : 0}; }
    bool ReadAt(std::uint64_t pos, std::size_t count, void* buffer) const;
    // The whole window in memory; false when it cannot be read completely or is too large.
    bool ReadAll(std::vector<std::uint8_t>& out) const;
};

// A sequential reader over a range with its own position and a small read-ahead buffer.
// One per decoding pass; never shared between threads.
class StreamReader {
public:
    explicit StreamReader(FileRange range) : m_range(std::move(range)) {}
    // Reads exactly `count` bytes; false at the end of the range or on a failed read.
    bool Read(void* buffer, std::size_t count);
    // Reads up to `count` bytes; the number read (0 at the end or on an error).
    std::size_t ReadSome(void* buffer, std::size_t count);
    bool Skip(std::uint64_t count);
    bool Seek(std::uint64_t pos);
    std::uint64_t Position() const { return m_pos; }
    std::uint64_t Length() const { return m_range.length; }
    bool Failed() const { return m_failed; }

private:
    bool Fill();
    FileRange m_range;
    std::uint64_t m_pos = 0;  // position of the next byte handed out
    std::vector<std::uint8_t> m_buffer;
    std::uint64_t m_bufferStart = 0;
    std::size_t m_bufferLength = 0;
    bool m_failed = false;
};

// --- Helpers shared by the decoders ---

// True when a picture of width x height at bitsPerPixel has a size we are willing to allocate.
bool PixelsFit(std::int64_t width, std::int64_t height, int bitsPerPixel);

// Checks a CopyPixels request against a picture of `size` and resolves a null rectangle.
bool CheckCopyRequest(Size size, PixelFormat format, const Rect* rect, std::size_t stride,
                      std::size_t bufferSize, const std::uint8_t* buffer, Rect& resolved);

// A picture's pixels, top-down, decoded once inside one CopyPixels call.
struct DecodedRows {
    std::vector<std::uint8_t> pixels;
    std::size_t stride = 0;
    bool Allocate(int width, int height, PixelFormat format);
    std::uint8_t* Row(int y) { return pixels.data() + std::size_t(y) * stride; }
};

// Little-endian reads from a byte buffer.
inline std::uint16_t ReadLE16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
inline std::uint32_t ReadLE32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
inline std::uint16_t ReadBE16(const std::uint8_t* p) { return std::uint16_t((p[0] << 8) | p[1]); }
inline std::uint32_t ReadBE32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

}  // namespace imaging
