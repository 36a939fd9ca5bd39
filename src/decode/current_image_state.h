#pragma once
// The one object that holds the opened picture for the whole program: its path, the decoded
// picture, the picture's task queues, and the in-memory replacement pixels that stand in for
// the file after an on-screen rotation. Window thread only, except SaveResized.
#include "decode/image_loader.h"
#include "platform/imaging/memory_bitmap.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>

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
    // The queue of the cheap stand-in frames, beside the picture's own so that a stand-in is made
    // while the fit frame is; cancelled, waited for and deleted with it. Made on first use.
    CAsyncTaskQueue& GetStandInQueue();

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

    // Window thread. False (and the "SAVE_ERROR" message box of section "FILE" shown through
    // the save-error hook) when nothing was saved; the original file is then unchanged. The
    // picture's running tasks are waited for first; saving over the shown file lets the picture
    // go of the file and read the new one afterwards. Nothing (false, no message) without a
    // decoded picture.
    bool SaveAs(const QString& path, int quality);
    // The resize job's save (runs on the resize worker thread): the turned picture scaled to
    // exactly width x height, saved with `save_jpeg_quality`, no metadata copied, profile kept.
    // `same` is set when the target was the shown file (the caller reopens it on the window
    // thread; the picture in memory keeps reading the file it had open). No message shown.
    // False on failure, original unchanged.
    bool SaveResized(int width, int height, const QString& path, bool* same);
    // A quarter turn of the current picture, saved to the file when `rotate_auto_save` is on and
    // the type is 1-5 (a JPEG gets its orientation tag rewritten in place when it has one; a TIFF
    // of several pages is never written, as the save would keep only the shown page).
    // Window thread; the caller has stopped the picture's tasks.
    void Rotate(bool clockwise);

    // The title model's SetFile(path, metadata record or null, displayed size), set by the
    // main window. Nothing is told while it is empty.
    using TitleHook = std::function<void(const QString& path, const CExifInfo* metadata, imaging::Size size)>;
    void SetTitleHook(TitleHook hook) { m_titleHook = std::move(hook); }
    // Shows the "SAVE_ERROR" message, set by the main window. Nothing is shown while it is empty.
    using SaveErrorHook = std::function<void()>;
    void SetSaveErrorHook(SaveErrorHook hook) { m_saveErrorHook = std::move(hook); }

private:
    void CancelWork();
    // Waits for the running tasks of both queues, which may read the file.
    void WaitForFileReaders();
    void SetPicture(const QString& path, CWICImageLoaderPtr picture);

    QString m_path;
    CWICImageLoaderPtr m_picture;
    std::unique_ptr<CAsyncTaskQueue> m_queue;
    std::unique_ptr<CAsyncTaskQueue> m_standInQueue;
    bool m_inMemory = false;
    imaging::MemoryBitmapPtr m_inMemorySource;
    TitleHook m_titleHook;
    SaveErrorHook m_saveErrorHook;
    // Guards the path and picture pointer against the resize worker's reads, and the picture's
    // orientation and file against its snapshot. The window thread takes it only to change them.
    mutable std::mutex m_shareLock;
};

namespace decode {
// Displayed width below 1280 and four times the width below the height.
bool IsLongImageSize(imaging::Size displayed);
}  // namespace decode
