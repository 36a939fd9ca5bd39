#pragma once
// The file an encoder writes: buffered, with every write and the final close checked, so a full
// disk or a vanished folder ends the save with a failure instead of a cut-short picture.
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace imaging {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Opens `path` for reading and writing; creates it when missing. Refuses (false) anything
    // but a missing path or an empty regular file (a symbolic link too), so a picture never
    // lands on top of another.
    bool Open(const QString& path);
    // Appends at the end of what was written so far. False once any write has failed.
    bool Write(const void* data, std::size_t size);
    // Writes at an absolute offset (after flushing the buffer); the file grows as needed.
    bool WriteAt(std::uint64_t offset, const void* data, std::size_t size);
    // Flushes and closes; true only when every write and the close succeeded.
    bool Finish();
    // The descriptor, for a library that does its own writing (libtiff); -1 when not open.
    int Descriptor() const { return m_fd; }
    bool Failed() const { return m_failed; }

private:
    bool Flush();

    int m_fd = -1;
    bool m_failed = false;
    std::vector<std::uint8_t> m_buffer;
};

}  // namespace imaging
