#pragma once
// Copy (Ctrl+C): the shown picture at full size, colour managed and turned upright, goes to the
// clipboard as image data (offered to other programs as image/png, image/bmp, ...), and, when
// its file exists, the file as text/uri-list and x-special/gnome-copied-files, so that image
// editors paste the pixels and file managers paste the file. Window thread only.
#include <QString>

#include <cstdint>

#include "image/image_effect.h"

enum class ClipboardCopyResult {
    Copied,
    NothingToCopy,  // no decoded picture, or its pixels could not be produced
    TooLarge,       // beyond the bound below, or the copy's memory could not be had
};

// The largest picture put on the clipboard: 512 MiB of BGRA pixels (134,217,728 pixels, e.g.
// 16384 x 8192). Every program that pastes it gets its own converted copy, so more is not
// offered.
constexpr std::uint64_t kClipboardMaxBytes = 512ull * 1024 * 1024;

// Puts the image it runs over (32 bpp, straight alpha, row 0 at the top) on the clipboard with
// the file's URI when `path` names an existing file. A picture over `maxBytes`, or one whose
// copy cannot be allocated, leaves the clipboard unchanged and reports TooLarge.
class FCEffectCopyToClipboard : public FCImageEffect {
public:
    explicit FCEffectCopyToClipboard(QString path, std::uint64_t maxBytes = kClipboardMaxBytes)
        : m_path(std::move(path)), m_maxBytes(maxBytes) {}
    int GetProcessMode() override { return PROCESS_TYPE_WHOLE; }
    void DoWholeImage(FCObjImage& image, FCProgressObserver* observer) override;
    ClipboardCopyResult Result() const { return m_result; }

private:
    QString m_path;
    std::uint64_t m_maxBytes;
    ClipboardCopyResult m_result = ClipboardCopyResult::NothingToCopy;
};

// Copies the current picture: waits for its running tasks, takes the full-size bitmap (colour
// managed, turned) and runs the effect over it without copying it first. A picture beyond
// `maxBytes` is refused before it is decoded. The caller tells the user about TooLarge.
ClipboardCopyResult CopyToClipboard(std::uint64_t maxBytes = kClipboardMaxBytes);
