/*
 * Reads the icon directory up front and opens each picture only when it is asked for.
 * OpenIcoDecoder checks the header and turns the directory into size and offset pairs; GetFrame
 * later passes one pair to OpenEntry, which picks the PNG or DIB reader from the first bytes.
 * Results are kept per entry under a mutex, so repeated calls share one frame.
 */
#include "platform/imaging/ico_decoder.h"

#include "platform/imaging/bmp_decoder.h"
#include "platform/imaging/png_decoder.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace imaging {
namespace {

struct IconEntry {
    std::uint32_t size = 0;
    std::uint32_t offset = 0;
};

class IcoDecoder final : public BitmapDecoder {
public:
    IcoDecoder(FileRange range, std::vector<IconEntry> entries)
        : m_range(std::move(range)), m_entries(std::move(entries)), m_frames(m_entries.size()) {}
    ContainerFormat GetContainerFormat() const override { return ContainerFormat::Ico; }
    int GetFrameCount() const override { return int(m_entries.size()); }
    BitmapFramePtr GetFrame(int index) override {
        if (index < 0 || index >= int(m_entries.size())) return nullptr;
        std::lock_guard<std::mutex> lock(m_mutex);
        auto& slot = m_frames[std::size_t(index)];
        if (!slot.opened) {
            // Set before the attempt, so an entry that fails to open stays nullptr and is not
            // tried again.
            slot.opened = true;
            slot.frame = OpenEntry(m_entries[std::size_t(index)]);
        }
        return slot.frame;
    }

private:
    BitmapFramePtr OpenEntry(const IconEntry& e) const {
        // An entry that starts past the end of the file has no picture; one that runs past it
        // (a file cut short) keeps the part that is there.
        if (e.size < 8 || e.offset >= m_range.length) return nullptr;
        // The offset check above keeps the subtraction from wrapping. With size 5000 at offset
        // 1000 in a 4000-byte range, 3000 bytes are held.
        const std::uint64_t held = std::min<std::uint64_t>(e.size, m_range.length - e.offset);
        if (held < 8) return nullptr;
        // Entry offsets count from the start of the icon, so the range's own offset is added.
        const FileRange image{m_range.stream, m_range.offset + e.offset, held};
        std::uint8_t head[8];
        if (!image.ReadAt(0, 8, head)) return nullptr;
        if (std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0) return OpenPngFrame(image);
        return OpenDibFrame(image, true);
    }

    struct Slot {
        bool opened = false;
        BitmapFramePtr frame;
    };
    FileRange m_range;
    std::vector<IconEntry> m_entries;
    // Must stay declared after m_entries: the constructor sizes it from that member once the
    // argument has been moved away.
    std::vector<Slot> m_frames;
    std::mutex m_mutex;
};

}  // namespace

BitmapDecoderPtr OpenIcoDecoder(const FileRange& range) {
    std::uint8_t header[6];
    if (!range.ReadAt(0, 6, header)) return nullptr;
    if (ReadLE16(header) != 0 || ReadLE16(header + 2) != 1) return nullptr;
    const int count = ReadLE16(header + 4);
    if (count == 0) return nullptr;
    // A directory cut short keeps the entries that are there.
    const std::uint64_t fit = (range.length - 6) / 16;
    // A count of 10 in a 54-byte range gives (54 - 6) / 16 = 3 usable entries.
    const int usable = int(std::min<std::uint64_t>(std::uint64_t(count), fit));
    if (usable == 0) return nullptr;
    std::vector<std::uint8_t> dir(std::size_t(usable) * 16);
    if (!range.ReadAt(6, dir.size(), dir.data())) return nullptr;
    std::vector<IconEntry> entries(static_cast<std::size_t>(usable));
    for (int i = 0; i < usable; ++i) {
        entries[std::size_t(i)].size = ReadLE32(&dir[std::size_t(i) * 16 + 8]);
        entries[std::size_t(i)].offset = ReadLE32(&dir[std::size_t(i) * 16 + 12]);
    }
    return std::make_shared<IcoDecoder>(range, std::move(entries));
}

}  // namespace imaging
