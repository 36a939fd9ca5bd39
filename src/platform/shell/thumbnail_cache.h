#pragma once
// The desktop's shared thumbnail cache (~/.cache/thumbnails/{normal,large,x-large,xx-large}),
// read and written by the freedesktop rules: an entry is the PNG named by the MD5 of the file's
// URI and is valid only while its Thumb::URI and Thumb::MTime match the file. A miss is made
// here and written back, so what we prepare is found by every program that shares the cache.
//
// Thumbnails are upright (the JPEG orientation tag applied) and in sRGB (the embedded profile
// applied). Entries larger than the largest shared size are kept in memory for our own use.
// Every operation is safe to call from any thread.
#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>

namespace platform {

// The thumbnail size the viewer asks for by default (its own use; above every shared size).
inline constexpr int kThumbnailExtractSize = 1280;
// The fast stand-in's size when nothing fitting is cached.
inline constexpr int kThumbnailFastSize = 256;

struct ThumbnailSizeFolder {
    const char* name;
    int size;  // longest side
};
inline constexpr ThumbnailSizeFolder kThumbnailSizeFolders[] = {
    {"normal", 128}, {"large", 256}, {"x-large", 512}, {"xx-large", 1024}};

enum class ThumbnailMode {
    // A thumbnail of `size` (or the whole picture when smaller): from the cache, else made now
    // and written back.
    Extract,
    // The same for a requested size above the usual one (a refinement).
    ScaledExtract,
    // Only what is cached: accepted when its longer side reaches min(size, 1280, picture); else
    // a fast stand-in (a smaller cached entry; for a JPEG its embedded EXIF thumbnail or a
    // reduced decode), marked low quality.
    CacheLookup,
    // As CacheLookup, but never makes a stand-in: a smaller cached entry is still handed out
    // (low quality), nothing is decoded.
    CacheOnly,
};

struct ShellThumbnail {
    QImage image;  // Format_ARGB32 (straight alpha) or Format_RGB32, upright
    bool lowQuality = false;
};

// What identifies the file's current content for the cache.
struct ThumbnailFileStamp {
    QString path;     // absolute, cleaned
    QByteArray uri;   // file:// URI, percent-encoded
    qint64 mtime = 0; // seconds
    qint64 size = 0;  // bytes
};

class ThumbnailCache {
public:
    static ThumbnailCache& Instance();

    // Hands a piece of work to another thread to run later.
    using DeferWork = std::function<void(std::function<void()> work)>;

    // False when the file is missing, is no picture our decoders read, or has a fail entry.
    // When an extract has to make the thumbnail, it is made at max(size, makeAtLeast): the
    // decode costs the same, and a caller that needs more than `size` is spared a second one.
    // The shared entry is then written before returning, or through `deferWriteBack` when given,
    // so that a caller waiting for the picture does not wait for the file too.
    bool GetThumbnail(const QString& path, int size, ThumbnailMode mode, ShellThumbnail& out, int makeAtLeast = 0,
                      const DeferWork& deferWriteBack = {});

    // Blocks until every write-back handed to a DeferWork has finished.
    void WaitForPendingWrites();

    // How many of our own large thumbnails are kept in memory (most recent first; at most
    // 64 MiB of them beside the newest).
    void SetMemoryCapacity(int entries);
    void ClearMemory();

    // The cache root: CacheFolder() + "thumbnails/".
    static QString Root();
    // Root() + "fail/glimmora-<version>/".
    static QString FailFolder();
    // "file://" + the absolute path, every byte but the unreserved ones and "!$&'()*+,;=:@/"
    // percent-encoded.
    static QByteArray FileUri(const QString& absolutePath);
    // The entry's file name: the lower-case MD5 hex of the URI + ".png".
    static QString EntryFileName(const QByteArray& uri);
    // False when the file does not exist or is not a regular file.
    static bool StampOf(const QString& path, ThumbnailFileStamp& stamp);

    // The entry at `entryPath` when its URI and MTime match the stamp; `pictureLong` receives the
    // picture's longer side (from Thumb::Image::Width/Height; or the entry's own when the entry
    // is smaller than its folder's size, as an original smaller than the size is stored whole;
    // else 0, unknown). Null image otherwise.
    static QImage ReadEntry(const QString& entryPath, const ThumbnailFileStamp& stamp, int folderSize,
                            int* pictureLong);
    // Whether the entry at `entryPath` describes the file, from its text chunks alone.
    static bool EntryMatches(const QString& entryPath, const ThumbnailFileStamp& stamp);
    // Writes `image` as a PNG with the freedesktop text chunks (and Thumb::Image::Width/Height
    // when `pictureWidth` > 0) through a temporary file in `folder` and a rename; mode 0600,
    // missing folders made 0700, never above `cacheFolder` (default CacheFolder()).
    static bool WriteEntry(const QString& folder, const ThumbnailFileStamp& stamp, const QImage& image,
                           int pictureWidth, int pictureHeight, const QString& cacheFolder = QString());
    // Makes a thumbnail whose longer side is min(size, picture's longer side), upright and in
    // sRGB. `pictureWidth/Height` receive the upright picture size. Null when undecodable.
    static QImage MakeThumbnail(const QString& path, int size, int* pictureWidth, int* pictureHeight);
    // The embedded EXIF thumbnail of a JPEG, upright; null when there is none or when its shape
    // does not match the picture's (padded thumbnails).
    static QImage EmbeddedThumbnail(const QString& path);

private:
    struct MemoryEntry {
        QByteArray uri;
        qint64 mtime;
        qint64 size;
        QImage image;
        int pictureLong;
    };

    bool FindInMemory(const ThumbnailFileStamp& stamp, int threshold, ShellThumbnail& out);
    void Remember(const ThumbnailFileStamp& stamp, const QImage& image, int pictureLong);
    static bool HasFailEntry(const ThumbnailFileStamp& stamp);
    static void WriteFailEntry(const ThumbnailFileStamp& stamp);
    static void WriteBack(const QString& cacheFolder, const ThumbnailFileStamp& stamp, const QImage& made,
                          int pictureWidth, int pictureHeight);

    std::mutex m_mutex;
    std::list<MemoryEntry> m_memory;
    int m_capacity = 6;
    // Shared with the deferred jobs, which may outlive this object at exit.
    struct PendingWrites {
        std::mutex mutex;
        std::condition_variable done;
        int count = 0;
    };
    std::shared_ptr<PendingWrites> m_writes = std::make_shared<PendingWrites>();
};

}  // namespace platform
