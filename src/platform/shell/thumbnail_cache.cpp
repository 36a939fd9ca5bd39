#include "platform/shell/thumbnail_cache.h"

#include "platform/imaging/color_transform.h"
#include "platform/imaging/decoder_factory.h"
#include "platform/imaging/flip_rotator.h"
#include "platform/imaging/format_converter.h"
#include "platform/imaging/memory_bitmap.h"
#include "platform/imaging/qt_picture_read.h"
#include "platform/imaging/scaler.h"
#include "platform/system/folders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifndef GLIMMORA_VERSION_TEXT
#define GLIMMORA_VERSION_TEXT "unknown"
#endif

namespace platform {

namespace {

using imaging::BitmapSourcePtr;
using imaging::MemoryBitmap;
using imaging::MemoryBitmapPtr;
using imaging::PixelFormat;

constexpr int kLargestSharedSize = 1024;
// Our own large thumbnails kept in memory: a few neighbours' worth at the usual size.
constexpr qsizetype kMemoryBudgetBytes = qsizetype(64) << 20;
// The EXIF block of a JPEG lives in one APP1 segment (at most 64 KiB); what comes before it
// (APP0, maybe another APP1 for XMP) is small.
constexpr qint64 kMaxJpegHeadScan = qint64(1) << 20;

int LongSide(const QImage& image) { return std::max(image.width(), image.height()); }

using imaging::TransformOfOrientation;

// What the head of a JPEG tells a thumbnailer: its stored size, orientation and embedded thumbnail.
struct JpegHead {
    bool isJpeg = false;
    int width = 0;
    int height = 0;
    int orientation = 0;
    QByteArray exifThumbnail;
};

quint16 Get16(const uchar* p, bool big) { return big ? quint16((p[0] << 8) | p[1]) : quint16((p[1] << 8) | p[0]); }
quint32 Get32(const uchar* p, bool big) {
    return big ? (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3]
               : (quint32(p[3]) << 24) | (quint32(p[2]) << 16) | (quint32(p[1]) << 8) | p[0];
}

// Walks one IFD of a TIFF block; `visit` gets (tag, type, count, value offset field address).
template <class Visit>
quint32 WalkIfd(const QByteArray& tiff, quint32 offset, bool big, Visit visit) {
    const auto* d = reinterpret_cast<const uchar*>(tiff.constData());
    const quint32 size = quint32(tiff.size());
    if (offset < 8 || offset > size - 2 || size < 10) return 0;
    const quint32 count = Get16(d + offset, big);
    if (quint64(offset) + 2 + quint64(count) * 12 + 4 > size) return 0;
    for (quint32 i = 0; i < count; ++i) {
        const uchar* e = d + offset + 2 + i * 12;
        visit(Get16(e, big), Get16(e + 2, big), Get32(e + 4, big), e + 8);
    }
    return Get32(d + offset + 2 + count * 12, big);
}

void ParseExif(const QByteArray& tiff, JpegHead& head) {
    if (tiff.size() < 8) return;
    const auto* d = reinterpret_cast<const uchar*>(tiff.constData());
    bool big;
    if (d[0] == 'M' && d[1] == 'M') big = true;
    else if (d[0] == 'I' && d[1] == 'I') big = false;
    else return;
    if (Get16(d + 2, big) != 42) return;
    const quint32 ifd1 = WalkIfd(tiff, Get32(d + 4, big), big, [&](quint16 tag, quint16 type, quint32 count, const uchar* v) {
        if (tag == 0x0112 && type == 3 && count >= 1) head.orientation = Get16(v, big);
    });
    if (ifd1 == 0) return;
    quint32 at = 0, length = 0;
    WalkIfd(tiff, ifd1, big, [&](quint16 tag, quint16, quint32, const uchar* v) {
        if (tag == 0x0201) at = Get32(v, big);
        if (tag == 0x0202) length = Get32(v, big);
    });
    if (at > 0 && length > 0 && quint64(at) + length <= quint64(tiff.size())) head.exifThumbnail = tiff.mid(at, length);
}

// Reads the markers before the scan: the frame header and the EXIF block.
JpegHead ReadJpegHead(const QString& path) {
    JpegHead head;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return head;
    const QByteArray soi = file.read(2);
    if (soi.size() != 2 || uchar(soi[0]) != 0xFF || uchar(soi[1]) != 0xD8) return head;
    head.isJpeg = true;
    bool haveExif = false;
    while (file.pos() < kMaxJpegHeadScan) {
        QByteArray marker = file.read(2);
        if (marker.size() != 2 || uchar(marker[0]) != 0xFF) break;
        const uchar code = uchar(marker[1]);
        if (code == 0xFF) {
            file.seek(file.pos() - 1);
            continue;
        }
        if (code == 0xD8 || code == 0x01 || (code >= 0xD0 && code <= 0xD7)) continue;
        if (code == 0xDA || code == 0xD9) break;
        const QByteArray lengthBytes = file.read(2);
        if (lengthBytes.size() != 2) break;
        const int length = (uchar(lengthBytes[0]) << 8) | uchar(lengthBytes[1]);
        if (length < 2) break;
        const qint64 next = file.pos() + length - 2;
        const bool sof = code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
        if (sof) {
            const QByteArray f = file.read(5);
            if (f.size() == 5) {
                head.height = (uchar(f[1]) << 8) | uchar(f[2]);
                head.width = (uchar(f[3]) << 8) | uchar(f[4]);
            }
            break;  // the frame header comes after every APPn segment we care about
        }
        if (code == 0xE1 && !haveExif) {
            const QByteArray payload = file.read(length - 2);
            if (payload.startsWith(QByteArray("Exif\0\0", 6))) {
                haveExif = true;
                ParseExif(payload.mid(6), head);
            }
        }
        if (!file.seek(next)) break;
    }
    return head;
}

// A QImage over a bitmap's own pixels (no copy); the image keeps the bitmap alive.
QImage ImageOver(const MemoryBitmapPtr& bitmap, bool alpha) {
    const imaging::Size s = bitmap->GetSize();
    auto* keep = new MemoryBitmapPtr(bitmap);
    return QImage(bitmap->Data(), s.width, s.height, qsizetype(bitmap->Stride()),
                  alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32,
                  [](void* p) { delete static_cast<MemoryBitmapPtr*>(p); }, keep);
}

bool HasAlpha(PixelFormat format) { return format == PixelFormat::BGRA32 || format == PixelFormat::PBGRA32; }

// A folder and its missing parents down from `base`, each made private to the user. Nothing
// above `base` is made, and `base` itself only where its parent exists: a cache folder that
// has gone away (a removed test root, say) is not brought back by a late write.
bool MakePrivateFolder(const QString& folder, const QString& base) {
    const QString clean = QDir::cleanPath(folder);
    const QString top = QDir::cleanPath(base);
    if (clean != top && !clean.startsWith(top + u'/')) return false;
    const QFileInfo info(clean);
    if (info.isDir()) return true;
    if (info.exists()) return false;
    const QString parent = info.path();
    if (clean == top ? !QFileInfo(parent).isDir() : !MakePrivateFolder(parent, base)) return false;
    if (::mkdir(QFile::encodeName(clean).constData(), 0700) == 0) return true;
    return errno == EEXIST && QFileInfo(clean).isDir();
}

bool MTimeMatches(QString mtime, qint64 expected) {
    const int dot = mtime.indexOf(u'.');
    if (dot >= 0) mtime.truncate(dot);
    bool ok = false;
    const qint64 value = mtime.toLongLong(&ok);
    return ok && value == expected;
}

// Whether a decoded entry still describes the file. (Qt's reader gives the text chunks
// reliably only with the image: its header parsing splits keys at the colons of "Thumb::URI".)
bool ImageMatches(const QImage& entry, const ThumbnailFileStamp& stamp) {
    return !entry.isNull() && entry.text(QStringLiteral("Thumb::URI")).toUtf8() == stamp.uri &&
           MTimeMatches(entry.text(QStringLiteral("Thumb::MTime")), stamp.mtime);
}

QImage ReadPng(const QString& path) {
    if (!QFileInfo::exists(path)) return {};
    return imaging::ReadPictureOfItsType(path);  // entries are named *.png
}

// The Thumb::URI and Thumb::MTime texts of a PNG, read from its chunks before the pixel data
// (tEXt, uncompressed iTXt, zTXt) without decoding any pixels.
bool ReadThumbTexts(const QString& path, QByteArray& uri, QByteArray& mtime) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    if (file.read(8) != QByteArray("\x89PNG\r\n\x1a\n", 8)) return false;
    for (int chunks = 0; chunks < 64; ++chunks) {
        const QByteArray head = file.read(8);
        if (head.size() != 8) return false;
        const quint32 length = Get32(reinterpret_cast<const uchar*>(head.constData()), true);
        const QByteArray type = head.mid(4, 4);
        if (type == "IDAT" || type == "IEND" || length > (1u << 20)) break;
        const QByteArray data = file.read(qint64(length) + 4).left(int(length));
        if (data.size() != int(length)) return false;
        const int nul = data.indexOf('\0');
        if (nul <= 0) continue;
        const QByteArray key = data.left(nul);
        if (key != "Thumb::URI" && key != "Thumb::MTime") continue;
        QByteArray value;
        if (type == "tEXt") {
            value = data.mid(nul + 1);
        } else if (type == "zTXt" && data.size() > nul + 2) {
            QByteArray z = data.mid(nul + 2);
            // qUncompress wants the expected size first; generous for a short text.
            z.prepend(QByteArray("\x00\x01\x00\x00", 4));
            value = qUncompress(z);
        } else if (type == "iTXt" && data.size() > nul + 3 && data[nul + 1] == 0) {
            // keyword, compression flag 0, method, language tag, translated keyword, text
            const int lang = data.indexOf('\0', nul + 3);
            const int translated = lang < 0 ? -1 : data.indexOf('\0', lang + 1);
            if (translated >= 0) value = data.mid(translated + 1);
        } else {
            continue;
        }
        (key == "Thumb::URI" ? uri : mtime) = value;
    }
    return !uri.isEmpty() && !mtime.isEmpty();
}

struct PngText {
    QByteArray key;
    QByteArray value;
};

// libpng reports errors by longjmp: only plain data lives in this frame.
bool WritePng(FILE* out, const QImage& image, const std::vector<PngText>& texts) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<png_text> chunks(texts.size());
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, out);
    // Thumbnails are written often and read a few times: favour speed over size. For photos the
    // "up" filter alone at level 1 takes well under half the time of the default filters at 3.
    png_set_compression_level(png, 1);
    png_set_filter(png, 0, PNG_FILTER_UP);
    const bool alpha = image.format() == QImage::Format_ARGB32;
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        chunks[i].compression = PNG_TEXT_COMPRESSION_NONE;
        chunks[i].key = const_cast<char*>(texts[i].key.constData());
        chunks[i].text = const_cast<char*>(texts[i].value.constData());
        chunks[i].text_length = std::size_t(texts[i].value.size());
    }
    png_set_text(png, info, chunks.data(), int(chunks.size()));
    png_write_info(png, info);
    // Our rows are B, G, R, A/unused bytes.
    png_set_bgr(png);
    if (!alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < image.height(); ++y) png_write_row(png, const_cast<png_bytep>(image.constScanLine(y)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

const char* MimeTypeName(const QString& path) {
    static const QMimeDatabase db;
    static thread_local QByteArray name;
    name = db.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name().toLatin1();
    return name.constData();
}

}  // namespace

bool ThumbnailCache::EntryMatches(const QString& entryPath, const ThumbnailFileStamp& stamp) {
    QByteArray uri, mtime;
    return ReadThumbTexts(entryPath, uri, mtime) && uri == stamp.uri &&
           MTimeMatches(QString::fromLatin1(mtime), stamp.mtime);
}

ThumbnailCache& ThumbnailCache::Instance() {
    static ThumbnailCache cache;
    return cache;
}

QString ThumbnailCache::Root() { return CacheFolder() + QStringLiteral("thumbnails/"); }

QString ThumbnailCache::FailFolder() {
    return Root() + QStringLiteral("fail/glimmora-") + QStringLiteral(GLIMMORA_VERSION_TEXT) + u'/';
}

QByteArray ThumbnailCache::FileUri(const QString& absolutePath) {
    static const char kKept[] = "-._~!$&'()*+,;=:@/";
    const QByteArray bytes = QFile::encodeName(absolutePath);
    QByteArray uri("file://");
    uri.reserve(bytes.size() + 16);
    static const char kHex[] = "0123456789ABCDEF";
    for (char c : bytes) {
        const uchar u = uchar(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
            (u != 0 && std::strchr(kKept, c))) {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[u >> 4];
            uri += kHex[u & 15];
        }
    }
    return uri;
}

QString ThumbnailCache::EntryFileName(const QByteArray& uri) {
    return QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) + QStringLiteral(".png");
}

bool ThumbnailCache::StampOf(const QString& path, ThumbnailFileStamp& stamp) {
    if (path.isEmpty()) return false;
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    struct stat st {};
    if (::stat(QFile::encodeName(clean).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    stamp.path = clean;
    stamp.uri = FileUri(clean);
    stamp.mtime = qint64(st.st_mtime);
    stamp.size = qint64(st.st_size);
    return true;
}

QImage ThumbnailCache::ReadEntry(const QString& entryPath, const ThumbnailFileStamp& stamp, int folderSize,
                                 int* pictureLong) {
    if (pictureLong) *pictureLong = 0;
    // The text chunks first: a stale entry is never decoded.
    if (!EntryMatches(entryPath, stamp)) return {};
    QImage image = ReadPng(entryPath);
    if (!ImageMatches(image, stamp)) return {};
    const int pw = image.text(QStringLiteral("Thumb::Image::Width")).toInt();
    const int ph = image.text(QStringLiteral("Thumb::Image::Height")).toInt();
    image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (pictureLong) {
        if (pw > 0 && ph > 0) *pictureLong = std::max(pw, ph);
        else if (LongSide(image) < folderSize) *pictureLong = LongSide(image);
    }
    return image;
}

bool ThumbnailCache::WriteEntry(const QString& folder, const ThumbnailFileStamp& stamp, const QImage& image,
                                int pictureWidth, int pictureHeight, const QString& cacheFolder) {
    if (image.isNull() || !MakePrivateFolder(folder, cacheFolder.isEmpty() ? CacheFolder() : cacheFolder)) return false;
    const QImage rows = image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32
                            ? image
                            : image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                            : QImage::Format_RGB32);
    std::vector<PngText> texts{{"Thumb::URI", stamp.uri},
                               {"Thumb::MTime", QByteArray::number(stamp.mtime)},
                               {"Thumb::Size", QByteArray::number(stamp.size)},
                               {"Thumb::Mimetype", QByteArray(MimeTypeName(stamp.path))},
                               {"Software", "Glimmora " GLIMMORA_VERSION_TEXT}};
    if (pictureWidth > 0 && pictureHeight > 0) {
        texts.push_back({"Thumb::Image::Width", QByteArray::number(pictureWidth)});
        texts.push_back({"Thumb::Image::Height", QByteArray::number(pictureHeight)});
    }
    const QString finalPath = QDir(folder).filePath(EntryFileName(stamp.uri));
    // A temporary name in the same folder, then a rename: readers never see half a file.
    QByteArray temp = QFile::encodeName(finalPath) + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    ::fchmod(fd, 0600);
    FILE* out = ::fdopen(fd, "wb");
    if (!out) {
        ::close(fd);
        ::unlink(temp.constData());
        return false;
    }
    bool ok = WritePng(out, rows, texts);
    ok = (std::fflush(out) == 0) && ok;
    ok = (std::fclose(out) == 0) && ok;
    if (ok) ok = ::rename(temp.constData(), QFile::encodeName(finalPath).constData()) == 0;
    if (!ok) ::unlink(temp.constData());
    return ok;
}

QImage ThumbnailCache::MakeThumbnail(const QString& path, int size, int* pictureWidth, int* pictureHeight) {
    if (size <= 0) return {};
    imaging::BitmapDecoderPtr decoder = imaging::CreateDecoderFromFile(path);
    if (!decoder) return {};
    int index = 0;
    if (decoder->GetContainerFormat() == imaging::ContainerFormat::Ico) {
        int widest = 0;
        for (int i = 0; i < decoder->GetFrameCount(); ++i) {
            const imaging::BitmapFramePtr f = decoder->GetFrame(i);
            if (f && f->GetSize().width > widest) {
                widest = f->GetSize().width;
                index = i;
            }
        }
    }
    const imaging::BitmapFramePtr frame = decoder->GetFrame(index);
    if (!frame) return {};
    const imaging::Size stored = frame->GetSize();
    if (stored.width <= 0 || stored.height <= 0) return {};
    // The picture is shown turned only for JPEG files; the thumbnail is turned the same way.
    const int t = decoder->GetContainerFormat() == imaging::ContainerFormat::Jpeg
                      ? TransformOfOrientation(ReadJpegHead(path).orientation)
                      : 0;
    const imaging::Size shown = imaging::TransformedSize(stored, t);
    if (pictureWidth) *pictureWidth = shown.width;
    if (pictureHeight) *pictureHeight = shown.height;

    int tw = stored.width, th = stored.height;
    const int longSide = std::max(shown.width, shown.height);
    if (longSide > size) {
        const double f = double(size) / double(longSide);
        tw = std::max(1, int(std::lround(stored.width * f)));
        th = std::max(1, int(std::lround(stored.height * f)));
    }
    BitmapSourcePtr source = frame;
    BitmapSourcePtr scaled = imaging::ScaleSource(source, tw, th, imaging::InterpolationMode::Fant);
    if (scaled == source && !(stored == imaging::Size{tw, th}))
        scaled = imaging::ScaleSource(imaging::ConvertSource(source, PixelFormat::BGRA32), tw, th,
                                      imaging::InterpolationMode::Fant);
    BitmapSourcePtr bgra = imaging::ConvertSource(scaled, PixelFormat::BGRA32);
    const QByteArray profile = frame->GetColorProfile();
    if (!profile.isEmpty())
        bgra = imaging::ConvertSource(imaging::TransformColors(bgra, profile, 0), PixelFormat::BGRA32);
    MemoryBitmapPtr bitmap = MemoryBitmap::CreateFromSource(bgra);
    if (!bitmap || bitmap->GetPixelFormat() != PixelFormat::BGRA32) return {};
    if (t != 0) {
        MemoryBitmapPtr turned = imaging::FlipRotateBitmap(*bitmap, t);
        if (turned) bitmap = std::move(turned);
    }
    return ImageOver(bitmap, HasAlpha(frame->GetPixelFormat()));
}

QImage ThumbnailCache::EmbeddedThumbnail(const QString& path) {
    const JpegHead head = ReadJpegHead(path);
    if (!head.isJpeg || head.exifThumbnail.isEmpty() || head.width <= 0 || head.height <= 0) return {};
    QImage thumb;
    if (!thumb.loadFromData(head.exifThumbnail, "JPEG") || thumb.isNull()) return {};
    // Cameras pad thumbnails of other shapes with black bars: such a thumbnail would show them.
    const double want = double(head.width) / head.height;
    const double have = double(thumb.width()) / thumb.height();
    if (std::fabs(have - want) > 0.03 * want) return {};
    thumb = thumb.convertToFormat(QImage::Format_RGB32);
    const int t = TransformOfOrientation(head.orientation);
    if (t == 0) return thumb;
    auto bitmap = MemoryBitmap::CreateFromMemory(thumb.width(), thumb.height(), PixelFormat::BGRA32,
                                                 std::size_t(thumb.bytesPerLine()), thumb.constBits());
    if (!bitmap) return {};
    MemoryBitmapPtr turned = imaging::FlipRotateBitmap(*bitmap, t);
    return turned ? ImageOver(turned, false) : QImage();
}

void ThumbnailCache::WaitForPendingWrites() {
    std::unique_lock<std::mutex> lock(m_writes->mutex);
    m_writes->done.wait(lock, [this] { return m_writes->count == 0; });
}

void ThumbnailCache::SetMemoryCapacity(int entries) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_capacity = std::max(0, entries);
    while (int(m_memory.size()) > m_capacity) m_memory.pop_back();
}

void ThumbnailCache::ClearMemory() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_memory.clear();
}

bool ThumbnailCache::FindInMemory(const ThumbnailFileStamp& stamp, int threshold, ShellThumbnail& out) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_memory.begin(); it != m_memory.end(); ++it) {
        if (it->uri != stamp.uri) continue;
        if (it->mtime != stamp.mtime || it->size != stamp.size) {
            m_memory.erase(it);  // the file changed: this one is stale for good
            return false;
        }
        if (LongSide(it->image) < std::min(threshold, it->pictureLong)) return false;
        out.image = it->image;
        out.lowQuality = false;
        m_memory.splice(m_memory.begin(), m_memory, it);
        return true;
    }
    return false;
}

void ThumbnailCache::Remember(const ThumbnailFileStamp& stamp, const QImage& image, int pictureLong) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_memory.remove_if([&](const MemoryEntry& e) { return e.uri == stamp.uri; });
    if (m_capacity == 0) return;
    m_memory.push_front({stamp.uri, stamp.mtime, stamp.size, image, pictureLong});
    qsizetype bytes = 0;
    int kept = 0;
    for (auto it = m_memory.begin(); it != m_memory.end(); ++it, ++kept) {
        bytes += it->image.sizeInBytes();
        // The newest entry is kept whatever its size; older ones while both limits hold.
        if (kept > 0 && (kept >= m_capacity || bytes > kMemoryBudgetBytes)) {
            m_memory.erase(it, m_memory.end());
            break;
        }
    }
}

bool ThumbnailCache::HasFailEntry(const ThumbnailFileStamp& stamp) {
    return EntryMatches(FailFolder() + EntryFileName(stamp.uri), stamp);
}

void ThumbnailCache::WriteFailEntry(const ThumbnailFileStamp& stamp) {
    QImage mark(1, 1, QImage::Format_ARGB32);
    mark.fill(Qt::transparent);
    WriteEntry(FailFolder(), stamp, mark, 0, 0);
}

void ThumbnailCache::WriteBack(const QString& cacheFolder, const ThumbnailFileStamp& stamp, const QImage& made,
                               int pictureWidth, int pictureHeight) {
    const int m = LongSide(made);
    const bool whole = m >= std::max(pictureWidth, pictureHeight);
    // The largest shared size that is not above what was made; a whole picture smaller than a
    // size is stored as it is, so it belongs in the largest folder.
    const ThumbnailSizeFolder* target = nullptr;
    for (const ThumbnailSizeFolder& f : kThumbnailSizeFolders)
        if (whole || f.size <= m) target = &f;
    if (!target) return;
    const QString folder = cacheFolder + QStringLiteral("thumbnails/") + QString::fromLatin1(target->name) + u'/';
    if (EntryMatches(folder + EntryFileName(stamp.uri), stamp)) return;
    QImage image = made;
    if (m > target->size)
        image = made.scaled(target->size, target->size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    WriteEntry(folder, stamp, image, pictureWidth, pictureHeight, cacheFolder);
}

bool ThumbnailCache::GetThumbnail(const QString& path, int size, ThumbnailMode mode, ShellThumbnail& out,
                                  int makeAtLeast, const DeferWork& deferWriteBack) {
    ThumbnailFileStamp stamp;
    if (size <= 0 || !StampOf(path, stamp)) return false;
    // The cache's own files are never thumbnailed (a viewer opened on them would fill it with
    // thumbnails of thumbnails).
    if (stamp.path.startsWith(QDir::cleanPath(Root()) + u'/')) return false;
    const bool lookup = mode == ThumbnailMode::CacheLookup || mode == ThumbnailMode::CacheOnly;
    const int threshold = lookup ? std::min(size, kThumbnailExtractSize) : size;
    if (FindInMemory(stamp, threshold, out)) return true;

    // The shared folders, largest first. A smaller valid entry is still worth showing for a
    // moment when only a lookup was asked for.
    const QString name = EntryFileName(stamp.uri);
    QImage smaller;
    for (int i = int(std::size(kThumbnailSizeFolders)) - 1; i >= 0; --i) {
        const ThumbnailSizeFolder& f = kThumbnailSizeFolders[i];
        if (!lookup && f.size < threshold && f.size < kLargestSharedSize) break;
        int pictureLong = 0;
        QImage image = ReadEntry(Root() + QString::fromLatin1(f.name) + u'/' + name, stamp, f.size, &pictureLong);
        if (image.isNull()) continue;
        const int need = pictureLong > 0 ? std::min(threshold, pictureLong) : threshold;
        if (LongSide(image) >= need) {
            out.image = std::move(image);
            out.lowQuality = false;
            return true;
        }
        // The smaller folders can only hold smaller thumbnails still.
        smaller = std::move(image);
        break;
    }

    if (lookup) {
        // Only what is cheap: the embedded thumbnail, or a JPEG's reduced decode (1/8 of each
        // side, straight from the compressed data). Other formats would need a full decode.
        if (smaller.isNull() && mode == ThumbnailMode::CacheLookup) {
            const JpegHead head = ReadJpegHead(stamp.path);
            if (head.isJpeg) {
                smaller = EmbeddedThumbnail(stamp.path);
                if (smaller.isNull() && !HasFailEntry(stamp))
                    smaller = MakeThumbnail(stamp.path, kThumbnailFastSize, nullptr, nullptr);
            }
        }
        if (smaller.isNull()) return false;
        out.image = std::move(smaller);
        out.lowQuality = true;
        return true;
    }

    if (HasFailEntry(stamp)) return false;
    int pw = 0, ph = 0;
    QImage made = MakeThumbnail(stamp.path, std::max(size, makeAtLeast), &pw, &ph);
    if (made.isNull()) {
        WriteFailEntry(stamp);
        return false;
    }
    Remember(stamp, made, std::max(pw, ph));
    // The cache folder is taken now: a write made later still goes where this lookup looked.
    const QString cacheFolder = CacheFolder();
    if (deferWriteBack) {
        std::shared_ptr<PendingWrites> writes = m_writes;
        {
            std::lock_guard<std::mutex> lock(writes->mutex);
            ++writes->count;
        }
        deferWriteBack([writes, cacheFolder, stamp, made, pw, ph] {
            WriteBack(cacheFolder, stamp, made, pw, ph);
            std::lock_guard<std::mutex> lock(writes->mutex);
            if (--writes->count == 0) writes->done.notify_all();
        });
    } else {
        WriteBack(cacheFolder, stamp, made, pw, ph);
    }
    out.image = std::move(made);
    out.lowQuality = false;
    return true;
}

}  // namespace platform
