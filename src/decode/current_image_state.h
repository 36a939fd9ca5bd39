#pragma once
// The one object that holds the opened picture for the whole program: its path, the decoded
// picture, the picture's task queue, and the in-memory replacement pixels that stand in for
// the file after an on-screen rotation. Window thread only.
#include "decode/image_loader.h"
#include "platform/imaging/memory_bitmap.h"

#include <QString>

#include <functional>
#include <memory>

class CAsyncTaskQueue;
class FCObjImage;

class CCurrentImageState {
public:
    // Made on first use.
    static CCurrentImageState& Instance();

    CCurrentImageState();
    ~CCurrentImageState();
    CCurrentImageState(const CCurrentImageState&) = delete;
    CCurrentImageState& operator=(const CCurrentImageState&) = delete;

    // Replaces the picture: cancels the previous picture's work (the queue is kept), stores the
    // path, decodes the file when it exists, and tells the title model. A file nothing can
    // decode leaves the picture null and reports the size (0, 0).
    void Open(const QString& path);
    // Cancels all work, waits for running tasks, releases the picture and deletes the queue.
    void Close();
    // The picture's task queue, made on first use.
    CAsyncTaskQueue& GetQueue();

    // After an on-screen rotation the view's last complete frame (already turned) replaces the
    // file as the source of view frames. The flag is set in any case; the pixels are copied
    // (alpha ignored) only when wider than the present replacement, or when there is none.
    void SetInMemorySource(const FCObjImage* bitmap);
    // A picture much taller than wide, shown in the long-picture mode.
    bool IsLongImage() const;

    const QString& GetPath() const { return m_path; }
    const CWICImageLoaderPtr& GetPicture() const { return m_picture; }
    bool IsInMemory() const { return m_inMemory; }
    const imaging::MemoryBitmapPtr& GetInMemorySource() const { return m_inMemorySource; }

    // The title model's SetFile(path, metadata record or null, displayed size), set by the
    // main window. Nothing is told while it is empty.
    using TitleHook = std::function<void(const QString& path, const CExifInfo* metadata, imaging::Size size)>;
    void SetTitleHook(TitleHook hook) { m_titleHook = std::move(hook); }

private:
    void CancelWork();

    QString m_path;
    CWICImageLoaderPtr m_picture;
    std::unique_ptr<CAsyncTaskQueue> m_queue;
    bool m_inMemory = false;
    imaging::MemoryBitmapPtr m_inMemorySource;
    TitleHook m_titleHook;
};

namespace decode {
// Displayed width below 1280 and four times the width below the height.
bool IsLongImageSize(imaging::Size displayed);
}  // namespace decode
