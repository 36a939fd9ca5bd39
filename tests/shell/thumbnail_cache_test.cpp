// The shared thumbnail cache: names, validity by URI and MTime, write-back, fail entries,
// orientation and the fast stand-in.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>

#include <sys/stat.h>
#include <utime.h>

#include "platform/shell/thumbnail_cache.h"
#include "support/temp_root.h"
#include "support/gui_app.h"

using platform::ShellThumbnail;
using platform::ThumbnailCache;
using platform::ThumbnailFileStamp;
using platform::ThumbnailMode;

namespace {

// One flat colour stays the same under scaling, so a test can read a single pixel and know which
// picture a thumbnail came from.
QImage Solid(int w, int h, QRgb colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The buffer writes straight into bytes and has to be open before the save. JPEG is lossy, so
// tests compare colours from these bytes with Near, not for equality.
QByteArray JpegBytes(const QImage& image, int quality = 90) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return bytes;
}

// Low byte first, to match the "II" byte order mark that JpegWithExif writes: 0x0112 becomes 12
// 01.
void Put16(QByteArray& b, int v) {
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}
// Low half first, then the high half, so the four bytes are little-endian as well.
void Put32(QByteArray& b, quint32 v) {
    Put16(b, int(v & 0xFFFF));
    Put16(b, int(v >> 16));
}
// One directory entry is exactly 12 bytes: 2 for the tag, 2 for the type, 4 for the count and 4
// for the value. The offsets worked out in JpegWithExif depend on that size.
void Entry(QByteArray& b, int tag, int type, quint32 count, quint32 value) {
    Put16(b, tag);
    Put16(b, type);
    Put32(b, count);
    Put32(b, value);
}

// A JPEG with an EXIF block (little-endian TIFF) holding an orientation and, optionally, an
// embedded thumbnail in IFD1.
QByteArray JpegWithExif(const QImage& image, int orientation, const QByteArray& thumbnail = {}) {
    QByteArray tiff("II");
    Put16(tiff, 42);
    // The first directory starts at 8, right behind this header of 2 + 2 + 4 bytes.
    Put32(tiff, 8);
    // IFD0 at 8: one entry, then the offset of IFD1.
    Put16(tiff, 1);
    // Type 3 is a 16-bit value. Writing it as 32 bits still works because in little-endian order
    // the number lands in the first two bytes: 6 gives 06 00 00 00.
    Entry(tiff, 0x0112, 3, 1, quint32(orientation));
    // Header 8, entry count 2, one entry 12 and this link of 4 put the second directory at 26.
    // Without a thumbnail the link is 0, which ends the chain.
    const quint32 ifd1 = thumbnail.isEmpty() ? 0 : 8 + 2 + 12 + 4;
    Put32(tiff, ifd1);
    if (!thumbnail.isEmpty()) {
        Put16(tiff, 2);
        // The thumbnail bytes follow the second directory: 26 + 2 + 24 + 4 = 56. Offsets count
        // from the start of the TIFF block, not of the JPEG file, so the block can be inserted
        // anywhere without changing them.
        const quint32 data = ifd1 + 2 + 2 * 12 + 4;
        Entry(tiff, 0x0201, 4, 1, data);
        Entry(tiff, 0x0202, 4, 1, quint32(thumbnail.size()));
        Put32(tiff, 0);
        tiff += thumbnail;
    }
    QByteArray app1("\xFF\xE1", 2);
    // The segment length counts its own two bytes, the six of the Exif mark and the TIFF block,
    // but not the FF E1 marker. It is written high byte first, unlike the TIFF numbers, and must
    // fit in 16 bits, so an embedded thumbnail has to stay small.
    const int length = 2 + 6 + tiff.size();
    app1.append(char(length >> 8));
    app1.append(char(length & 0xFF));
    // The length is given because the two zero bytes belong to the mark and would be lost if the
    // text were taken as a plain C string.
    app1.append("Exif\0\0", 6);
    app1 += tiff;
    QByteArray jpeg = JpegBytes(image);
    // Position 2 is just behind the two-byte start marker, so the Exif segment comes before the
    // segments the encoder wrote.
    jpeg.insert(2, app1);
    return jpeg;
}

// Sets whole seconds, so a test can give two different contents the same time stamp. ASSERT_EQ
// leaves only this helper when it fails; the calling test is marked as failed but carries on.
void SetMTime(const QString& path, qint64 seconds) {
    struct utimbuf times {};
    times.actime = time_t(seconds);
    times.modtime = time_t(seconds);
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
}

// Gives the permission bits alone, or -1 if the path can't be read, so a missing file fails a
// comparison with 0600 instead of passing by chance.
int Mode(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return int(st.st_mode & 0777);
}

// Each channel is compared by itself and alpha is ignored. The default of 12 covers JPEG rounding;
// tests that shrink an image with an edge or read a small embedded JPEG pass a wider tolerance.
bool Near(QRgb a, QRgb b, int tolerance = 12) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

class ThumbnailCacheTest : public ::testing::Test {
protected:
    // The cache is one instance for the whole process, so pictures held in memory would otherwise
    // carry over from the test before. Clearing and setting the capacity gives each test the same
    // start.
    void SetUp() override {
        EnsureGuiApplication();
        ThumbnailCache::Instance().ClearMemory();
        ThumbnailCache::Instance().SetMemoryCapacity(6);
    }
    // Gives the path where the cache should keep the entry of a picture in one size folder. The
    // name depends on the URI only, so it stays the same when the content or the time changes. The
    // folder is passed without a slash, and the picture must exist for its stamp to be read.
    QString Entry(const char* folder, const QString& picture) const {
        ThumbnailFileStamp stamp;
        EXPECT_TRUE(ThumbnailCache::StampOf(picture, stamp));
        return ThumbnailCache::Root() + folder + u'/' + ThumbnailCache::EntryFileName(stamp.uri);
    }

    TempRoot root;
};

}  // namespace

TEST_F(ThumbnailCacheTest, NamesFollowTheSharedRules) {
    // The name is the MD5 of the URI text as 32 hex digits plus ".png", so one differently escaped
    // character would give another name and other programs would miss the entry.
    EXPECT_EQ(ThumbnailCache::EntryFileName("file:///home/jens/photos/me.png"),
              QStringLiteral("c6ee772d9e49320e97ec29a7eb5b1697.png"));
    struct Case {
        QString path;
        QByteArray uri;
    };
    // Escaping works on UTF-8 bytes, with capital hex digits: the two bytes C3 BC become %C3%BC.
    // "#", "%" and "?" are escaped since they have a meaning of their own in a URI, while the
    // marks in the third case stay as they are.
    const Case cases[] = {
        {QStringLiteral("/tmp/a b/c.jpg"), "file:///tmp/a%20b/c.jpg"},
        {QString::fromUtf8("/tmp/\xC3\xBC#%?.png"), "file:///tmp/%C3%BC%23%25%3F.png"},
        {QStringLiteral("/p/x~y_z-1.2!$&'()*+,;=:@.gif"), "file:///p/x~y_z-1.2!$&'()*+,;=:@.gif"},
        {QStringLiteral("/p/[a]{b}\"<>|^`\\.bmp"), "file:///p/%5Ba%5D%7Bb%7D%22%3C%3E%7C%5E%60%5C.bmp"},
    };
    for (const Case& c : cases) EXPECT_EQ(ThumbnailCache::FileUri(c.path), c.uri) << c.path.toStdString();
    // Entries land below the temporary root, so a test run leaves the user's own thumbnails alone.
    EXPECT_TRUE(ThumbnailCache::Root().startsWith(root.path()));
    EXPECT_TRUE(ThumbnailCache::FailFolder().startsWith(ThumbnailCache::Root() + "fail/glimmora-"));
}

TEST_F(ThumbnailCacheTest, ExtractMakesTheLargeSizeAndWritesTheLargestSharedSizeAtomically) {
    const QString picture = root.writeFile("pics/wide photo.jpg", JpegBytes(Solid(1600, 1000, qRgb(200, 40, 40))));
    ShellThumbnail thumb;
    ASSERT_TRUE(ThumbnailCache::Instance().GetThumbnail(picture, 1280, ThumbnailMode::Extract, thumb));
    EXPECT_FALSE(thumb.lowQuality);
    // The long side is brought to 1280 and the short one follows: 1000 * 1280 / 1600 = 800.
    EXPECT_EQ(thumb.image.size(), QSize(1280, 800));
    EXPECT_TRUE(Near(thumb.image.pixel(640, 400), qRgb(200, 40, 40)));

    const QString entry = Entry("xx-large", picture);
    ASSERT_TRUE(QFileInfo::exists(entry));
    EXPECT_EQ(Mode(entry), 0600);
    EXPECT_EQ(Mode(ThumbnailCache::Root()), 0700);
    EXPECT_EQ(Mode(ThumbnailCache::Root() + "xx-large"), 0700);
    // Nothing but the entry itself is left in the folder (no temporary file).
    EXPECT_EQ(QDir(ThumbnailCache::Root() + "xx-large").entryList(QDir::Files | QDir::Hidden).size(), 1);
    EXPECT_FALSE(QFileInfo::exists(Entry("x-large", picture)));

    // The entry carries the keys every reader checks, as plain text chunks.
    const QImage written(entry, "png");
    ThumbnailFileStamp stamp;
    ASSERT_TRUE(ThumbnailCache::StampOf(picture, stamp));
    EXPECT_EQ(written.text("Thumb::URI").toUtf8(), stamp.uri);
    EXPECT_EQ(written.text("Thumb::MTime").toLongLong(), stamp.mtime);
    EXPECT_EQ(written.text("Thumb::Size").toLongLong(), QFileInfo(picture).size());
    // The entry on disk is smaller than the picture handed back: 1000 * 1024 / 1600 = 640.
    EXPECT_EQ(written.size(), QSize(1024, 640));
    QFile raw(entry);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // The 15 bytes are the chunk type (4), the key (10) and the zero that parts key from text (1).
    // Giving the length keeps that zero in the pattern.
    EXPECT_TRUE(raw.readAll().contains(QByteArray("tEXtThumb::URI\0", 15) + stamp.uri));

    int pictureLong = 0;
    // Besides the image, ReadEntry reports the long side of the source picture, 1600 here,
    // although the entry itself is only 1024 wide.
    EXPECT_FALSE(ThumbnailCache::ReadEntry(entry, stamp, 1024, &pictureLong).isNull());
    EXPECT_EQ(pictureLong, 1600);

    // The 1280 one stays in memory for our own lookups, above what the shared sizes hold.
    ShellThumbnail again;
    ASSERT_TRUE(ThumbnailCache::Instance().GetThumbnail(picture, 1280, ThumbnailMode::CacheLookup, again));
    EXPECT_FALSE(again.lowQuality);
    EXPECT_EQ(again.image.width(), 1280);
}

TEST_F(ThumbnailCacheTest, LookupHitsOnlyWhileUriAndMTimeMatch) {
    const QString picture = root.writeFile("pics/a.jpg", JpegBytes(Solid(1500, 1000, qRgb(30, 160, 30))));
    SetMTime(picture, 1700000000);
    ShellThumbnail thumb;
    ASSERT_TRUE(ThumbnailCache::Instance().GetThumbnail(picture, 1280, ThumbnailMode::Extract, thumb));
    // Forces the next lookup to go to the entry on disk.
    ThumbnailCache::Instance().ClearMemory();

    // New content with the same time stamp: a hit must give the cached (green) picture.
    QFile::remove(picture);
    root.writeFile("pics/a.jpg", JpegBytes(Solid(1500, 1000, qRgb(30, 30, 200))));
    // Writing the file again gave it the current time, so the old stamp has to be put back for the
    // entry to count as valid.
    SetMTime(picture, 1700000000);
    ASSERT_TRUE(ThumbnailCache::Instance().GetThumbnail(picture, 900, ThumbnailMode::CacheLookup, thumb));
    EXPECT_FALSE(thumb.lowQuality);
    // A request for 900 is met by the 1024 entry as it is; the lookup doesn't scale it down to the
    // size asked for.
    EXPECT_EQ(thumb.image.width(), 1024);
    EXPECT_TRUE(Near(thumb.image.pixel(10, 10), qRgb(30, 160, 30)));

    // A larger request than the shared sizes hold is no hit: only a provisional stand-in.
    ASSERT_TRUE(ThumbnailCache::Instance().GetThumbnail(picture, 1280, ThumbnailMode::CacheLookup, thumb));
    EXPECT_TRUE(thumb.lowQuality);

    // Another time stamp: the entry is stale; the stand-in comes from the file itself (blue).
    SetMTime(picture, 1700000100);
    ASSERT_TRUE(ThumbnailCache::Instance().GetThumbnail(picture, 900, ThumbnailMode::CacheLookup, thumb));
    EXPECT_TRUE(thumb.lowQuality);
    EXPECT_LE(std::max(thumb.image.width(), thumb.image.height()), platform::kThumbnailFastSize);
    EXPECT_TRUE(Near(thumb.image.pixel(10, 10), qRgb(30, 30, 200)));
}

TEST_F(ThumbnailCacheTest, EntryOfAnotherUriUnderTheSameNameIsIgnored) {
    // The empty file is written first to make the folder and get the path; the PNG is then saved
    // over it.
    const QString picture = root.writeFile("pics/b.png", QByteArray());
    Solid(300, 200, qRgb(10, 10, 10)).save(picture, "PNG");
    ThumbnailFileStamp stamp;
    ASSERT_TRUE(ThumbnailCache::StampOf(picture, stamp));
    // The copy keeps the right time stamp, so the URI is the only thing that can make the entry
    // fail.
    ThumbnailFileStamp other = stamp;
    other.uri = "file:///somewhere/else.png";
    // Written under the picture's name, but describing another file.
    const QString folder = ThumbnailCache::Root() + "large/";
    ASSERT_TRUE(ThumbnailCache::WriteEntry(folder, other, Solid(256, 170, qRgb(255, 255, 0)), 0, 0));
    // WriteEntry takes the file name from the stamp's URI, so the entry first lands under the
    // other file's name and has to be moved to the picture's name.
    ASSERT_TRUE(QFile::rename(folder + ThumbnailCache::EntryFileName(other.uri),
                              folder + ThumbnailCache::EntryFileName(stamp.uri)));
    EXPECT_TRUE(ThumbnailCache::ReadEntry(folder + ThumbnailCache::EntryFileName(stamp.uri), stamp, 256, nullptr).isNull());
    ShellThumbnail thumb;
    EXPECT_FALSE(ThumbnailCache::Instance().GetThumbnail(picture, 256, ThumbnailMode::CacheLookup, thumb));
    // An extract makes the picture's own thumbnail over it.
    ASSERT_TRUE(ThumbnailCache::Instance().GetThumbnail(picture, 256, ThumbnailMode::Extract, thumb));
    EXPECT_TRUE(Near(thumb.image.pixel(5, 5), qRgb(10, 10, 10)));
}

TEST_F(ThumbnailCacheTest, SmallPictureIsStoredWholeAndCountsForEverySize) {
    const QString picture = root.writeFile("pics/small.png", QByteArray());
    Solid(300, 120, qRgb(90, 90, 250)).save(picture, "PNG");
    ShellThumbnail thumb;
    ASSERT_TRUE(ThumbnailCache::Instance().GetThumbnail(picture, 1280, ThumbnailMode::Extract, thumb));
    // The picture is already smaller than 1280 and is not enlarged.
    EXPECT_EQ(thumb.image.size(), QSize(300, 120));
    EXPECT_TRUE(QFileInfo::exists(Entry("xx-large", picture)));
    ThumbnailCache::Instance().ClearMemory();
    ASSERT_TRUE(ThumbnailCache::Instance().GetThumbnail(picture, 1280, ThumbnailMode::CacheLookup, thumb));
    // 300 is far below the 1280 asked for, yet nothing larger can be made from this picture, so
    // the entry is a full hit. Compare the 1024 entry of a 1500 wide picture, which is no hit for
    // 1280.
    EXPECT_FALSE(thumb.lowQuality);
    EXPECT_EQ(thumb.image.size(), QSize(300, 120));
}

TEST_F(ThumbnailCacheTest, UndecodableFileGetsAFailEntryAndNoThumbnail) {
    // The first bytes are those of a JPEG, so the file looks like a picture from its start and its
    // name but can't be decoded.
    const QString picture = root.writeFile("pics/broken.jpg", QByteArray("\xFF\xD8\xFF\xE0 not really a jpeg"));
    ShellThumbnail thumb;
    EXPECT_FALSE(ThumbnailCache::Instance().GetThumbnail(picture, 1280, ThumbnailMode::Extract, thumb));
    ThumbnailFileStamp stamp;
    ASSERT_TRUE(ThumbnailCache::StampOf(picture, stamp));
    const QString fail = ThumbnailCache::FailFolder() + ThumbnailCache::EntryFileName(stamp.uri);
    ASSERT_TRUE(QFileInfo::exists(fail));
    EXPECT_EQ(Mode(fail), 0600);
    // A fail entry is itself a readable PNG that carries the picture's URI, under the same name as
    // a normal entry but in the fail folder.
    EXPECT_EQ(QImage(fail, "png").text("Thumb::URI").toUtf8(), stamp.uri);
    EXPECT_FALSE(ThumbnailCache::Instance().GetThumbnail(picture, 256, ThumbnailMode::CacheLookup, thumb));
    EXPECT_FALSE(ThumbnailCache::Instance().GetThumbnail(root.path() + "/pics/missing.jpg", 256,
                                                         ThumbnailMode::Extract, thumb));
    // Nor are the cache's own entries.
    const QString good = root.writeFile("pics/good.png", QByteArray());
    Solid(300, 200, qRgb(5, 5, 5)).save(good, "PNG");
    ASSERT_TRUE(ThumbnailCache::Instance().GetThumbnail(good, 256, ThumbnailMode::Extract, thumb));
    ASSERT_TRUE(QFileInfo::exists(Entry("large", good)));
    // The entry is a sound PNG of its own, so only its place inside the cache can be the reason
    // for refusing it. Without that rule, browsing the cache folder would fill it with thumbnails
    // of thumbnails.
    EXPECT_FALSE(ThumbnailCache::Instance().GetThumbnail(Entry("large", good), 128, ThumbnailMode::Extract, thumb));
}

TEST_F(ThumbnailCacheTest, OrientationTagTurnsTheThumbnailUpright) {
    // Stored 200 x 100: left half red, right half blue. Orientation 6 shows it turned clockwise,
    // so the red half ends up on top.
    QImage stored(200, 100, QImage::Format_RGB32);
    stored.fill(qRgb(220, 20, 20));
    for (int y = 0; y < 100; ++y)
        for (int x = 100; x < 200; ++x) stored.setPixel(x, y, qRgb(20, 20, 220));
    const QString picture = root.writeFile("pics/turned.jpg", JpegWithExif(stored, 6));
    ShellThumbnail thumb;
    ASSERT_TRUE(ThumbnailCache::Instance().GetThumbnail(picture, 128, ThumbnailMode::Extract, thumb));
    // Upright the picture is 100 x 200, and a long side of 128 gives 64 x 128. The edge between
    // the colours falls at row 64, so rows 20 and 108 are well clear of the blending there.
    EXPECT_EQ(thumb.image.size(), QSize(64, 128));
    EXPECT_TRUE(Near(thumb.image.pixel(32, 20), qRgb(220, 20, 20), 40));
    EXPECT_TRUE(Near(thumb.image.pixel(32, 108), qRgb(20, 20, 220), 40));
}

TEST_F(ThumbnailCacheTest, FastStandInPrefersTheEmbeddedThumbnailOfTheRightShape) {
    const QImage main = Solid(1600, 1200, qRgb(240, 240, 240));
    struct Case {
        QSize thumbSize;
        bool used;
    };
    // The main picture is 4:3. 160 x 120 has the same shape and is used; 160 x 90 is 16:9 and is
    // passed over. Green against light grey shows which of the two was returned.
    const Case cases[] = {{{160, 120}, true}, {{160, 90}, false}};
    int n = 0;
    for (const Case& c : cases) {
        const QString picture = root.writeFile(QStringLiteral("pics/exif%1.jpg").arg(n++),
                                               JpegWithExif(main, 1, JpegBytes(Solid(c.thumbSize.width(), c.thumbSize.height(), qRgb(0, 200, 0)))));
        ShellThumbnail thumb;
        ASSERT_TRUE(ThumbnailCache::Instance().GetThumbnail(picture, 1000, ThumbnailMode::CacheLookup, thumb));
        EXPECT_TRUE(thumb.lowQuality);
        if (c.used) {
            // The embedded picture comes back in its own size, not stretched to the 1000 asked
            // for.
            EXPECT_EQ(thumb.image.size(), c.thumbSize);
            EXPECT_TRUE(Near(thumb.image.pixel(5, 5), qRgb(0, 200, 0), 30));
        } else {
            // Padded (wrong shape): the picture itself, reduced.
            EXPECT_TRUE(Near(thumb.image.pixel(5, 5), qRgb(240, 240, 240)));
        }
        // A stand-in is never written back as a real entry.
        EXPECT_FALSE(QFileInfo::exists(Entry("large", picture)));
    }
}

TEST_F(ThumbnailCacheTest, EntriesOfOtherWritersAreRecognisedFromTheirTextChunks) {
    // Another program's writer may store long texts compressed (zTXt); the check reads them
    // without decoding the pixels.
    const QString picture = root.writeFile(QString::fromUtf8("pics/a rather long folder name/\xC3\xA9t\xC3\xA9 photo number one.png"),
                                           QByteArray());
    Solid(600, 400, qRgb(1, 2, 3)).save(picture, "PNG");
    ThumbnailFileStamp stamp;
    ASSERT_TRUE(ThumbnailCache::StampOf(picture, stamp));
    struct Case {
        QString uri;
        qint64 mtime;
        bool matches;
    };
    // Both keys must match exactly: one second more is stale, and a URI that merely starts with
    // the right text belongs to another file.
    const Case cases[] = {
        {QString::fromLatin1(stamp.uri), stamp.mtime, true},
        {QString::fromLatin1(stamp.uri), stamp.mtime + 1, false},
        {QString::fromLatin1(stamp.uri) + "x", stamp.mtime, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        QImage entry = Solid(256, 170, qRgb(9, 9, 9));
        entry.setText("Thumb::URI", c.uri);
        entry.setText("Thumb::MTime", QString::number(c.mtime));
        const QString path = root.path() + QStringLiteral("/other%1.png").arg(n++);
        ASSERT_TRUE(entry.save(path, "PNG"));
        EXPECT_EQ(ThumbnailCache::EntryMatches(path, stamp), c.matches) << c.uri.toStdString();
    }
    // Checks the test's own premise. If the URI were short enough to be stored as plain text, the
    // cases above would pass without reading a compressed chunk.
    QFile raw(root.path() + "/other0.png");
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_TRUE(raw.readAll().contains("zTXtThumb::URI")) << "the long URI was meant to be stored compressed";
}

TEST_F(ThumbnailCacheTest, StandInIsOnlyMadeWhereItIsCheap) {
    // A PNG would need a full decode for a stand-in: a lookup without a cached entry gives none,
    // while an extract still makes the real thumbnail.
    const QString picture = root.writeFile("pics/big.png", QByteArray());
    Solid(1400, 1000, qRgb(50, 60, 70)).save(picture, "PNG");
    ShellThumbnail thumb;
    EXPECT_FALSE(ThumbnailCache::Instance().GetThumbnail(picture, 1280, ThumbnailMode::CacheLookup, thumb));
    ASSERT_TRUE(ThumbnailCache::Instance().GetThumbnail(picture, 1280, ThumbnailMode::Extract, thumb));
    // 1000 * 1280 / 1400 is 914.3, rounded to 914.
    EXPECT_EQ(thumb.image.size(), QSize(1280, 914));
}

TEST_F(ThumbnailCacheTest, LateWriteDoesNotBringBackARemovedCacheFolder) {
    // The stamp is filled in by hand; WriteEntry works from these values and /x.png need not
    // exist.
    ThumbnailFileStamp stamp;
    stamp.path = "/x.png";
    stamp.uri = "file:///x.png";
    stamp.mtime = 1;
    const QImage image = Solid(8, 8, qRgb(1, 1, 1));
    const QString gone = root.path() + "/gone/cache/";
    // The last argument names the cache folder the entry belongs to. Its parent "gone" doesn't
    // exist, so the write must fail and not create the whole path again.
    EXPECT_FALSE(ThumbnailCache::WriteEntry(gone + "thumbnails/large/", stamp, image, 0, 0, gone));
    EXPECT_FALSE(QFileInfo::exists(root.path() + "/gone"));
    // Outside the cache folder nothing is made at all; inside, the missing levels are.
    EXPECT_FALSE(ThumbnailCache::WriteEntry(root.path() + "/elsewhere/", stamp, image, 0, 0));
    EXPECT_FALSE(QFileInfo::exists(root.path() + "/elsewhere"));
    const QString present = root.path() + "/present/cache/";
    // Only the parent is made here. The cache folder and the two levels below it are left for
    // WriteEntry to create, which is why the mode of the cache folder can be checked afterwards.
    ASSERT_TRUE(QDir().mkpath(root.path() + "/present"));
    EXPECT_TRUE(ThumbnailCache::WriteEntry(present + "thumbnails/large/", stamp, image, 0, 0, present));
    EXPECT_EQ(Mode(present), 0700);
}
