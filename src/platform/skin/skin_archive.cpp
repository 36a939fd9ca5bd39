/*
 * Opens zip archives from disk, from Qt resources or from memory and serves their entries as bytes
 * or decoded pictures. Each way in ends in FromBytes, which ties a libzip handle to a byte buffer
 * held by the same object. The disk and resource ways go through Shared, which keeps one archive
 * per key, while OpenMemory makes a new one on each call. Read feeds Image, whose results stay in
 * the archive object. The resource folder and zip name are separate global state under the same
 * mutex as the archive table.
 */
#include "platform/skin/skin_archive.h"

#include "platform/imaging/qt_picture_read.h"

#include <zip.h>

#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include "platform/skin/skin_common.h"

namespace skin {

namespace {
// Guards the archive table and both resource strings. QMutex is not recursive, so code that holds
// it must not call ResourcePath() or ResourceZip(); ResourceArchivePath() reads the variables
// directly for that reason.
QMutex g_lock;
QHash<QString, std::shared_ptr<CSkinArchive>> g_keep;  // archives stay open for the run
QString g_resourcePath;
QString g_resourceZip = QStringLiteral("res.zip");

// Gives one spelling for lookups: "\skin\a.png" becomes "skin/a.png". Letter case is kept here;
// the lookups ignore it through ZIP_FL_NOCASE.
QString NormalName(const QString& name) {
    QString n = name;
    n.replace('\\', '/');
    while (n.startsWith('/')) n.remove(0, 1);
    return n;
}
}  // namespace

CSkinArchive::~CSkinArchive() {
    // The destructor body runs before the members go, so the handle is closed while m_bytes, which
    // it reads from, still exists.
    if (m_zip) zip_discard(m_zip);
}

std::shared_ptr<CSkinArchive> CSkinArchive::FromBytes(QByteArray bytes, const QString& label) {
    std::shared_ptr<CSkinArchive> a(new CSkinArchive);
    a->m_bytes = std::move(bytes);
    a->m_label = label;
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer: m_bytes owns it and must stay unchanged as long
    // as m_zip is open.
    zip_source_t* src = zip_source_buffer_create(a->m_bytes.constData(), zip_uint64_t(a->m_bytes.size()), 0, &error);
    if (!src) {
        Log(QStringLiteral("cannot read skin archive %1: %2").arg(label, QString::fromUtf8(zip_error_strerror(&error))));
        zip_error_fini(&error);
        return nullptr;
    }
    a->m_zip = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!a->m_zip) {
        // After a failed open the source still belongs to the caller. After a successful one the
        // archive owns it, and zip_discard releases it.
        zip_source_free(src);
        Log(QStringLiteral("skin archive %1 is not a usable zip archive: %2")
                .arg(label, QString::fromUtf8(zip_error_strerror(&error))));
        zip_error_fini(&error);
        return nullptr;
    }
    zip_error_fini(&error);
    return a;
}

// The lock is held while `make` runs, so two threads asking for one key open it once; `make` must
// therefore not take g_lock. A failure is not stored, and the next call tries again.
static std::shared_ptr<CSkinArchive> Shared(const QString& key, const std::function<std::shared_ptr<CSkinArchive>()>& make) {
    QMutexLocker lock(&g_lock);
    if (auto it = g_keep.find(key); it != g_keep.end()) return it.value();
    std::shared_ptr<CSkinArchive> a = make();
    if (a) g_keep.insert(key, a);
    return a;
}

std::shared_ptr<CSkinArchive> CSkinArchive::OpenFile(const QString& path) {
    // The absolute path lets different relative spellings share one archive, and the prefix keeps
    // disk files apart from the "res:" keys.
    const QString key = QStringLiteral("file:") + QFileInfo(path).absoluteFilePath();
    return Shared(key, [&]() -> std::shared_ptr<CSkinArchive> {
        QFile f(path);
        if (path.isEmpty() || !f.open(QIODevice::ReadOnly)) {
            Log(QStringLiteral("skin archive %1 is missing").arg(path.isEmpty() ? QStringLiteral("(not set)") : path));
            return nullptr;
        }
        return FromBytes(f.readAll(), path);
    });
}

std::shared_ptr<CSkinArchive> CSkinArchive::OpenEmbedded(int resourceId) {
    const QString path = EmbeddedArchivePath(resourceId);
    return Shared(QStringLiteral("res:") + path, [&]() -> std::shared_ptr<CSkinArchive> {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            Log(QStringLiteral("no skin archive embedded under resource id %1").arg(resourceId));
            return nullptr;
        }
        return FromBytes(f.readAll(), path);
    });
}

std::shared_ptr<CSkinArchive> CSkinArchive::OpenMemory(const QByteArray& bytes, const QString& label) {
    return FromBytes(bytes, label);
}

void CSkinArchive::ClearCache() {
    QMutexLocker lock(&g_lock);
    // Drops the table's references only: an archive that a caller still holds lives on with its
    // old contents.
    g_keep.clear();
}

bool CSkinArchive::Read(const QString& name, QByteArray* out) const {
    if (!m_zip) return false;
    const QByteArray n = NormalName(name).toUtf8();
    const zip_int64_t index = zip_name_locate(m_zip, n.constData(), ZIP_FL_NOCASE);
    if (index < 0) return false;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m_zip, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return false;
    // Entries above 256 MiB (268435456 bytes) are refused before memory is allocated for them.
    if (st.size > zip_uint64_t(256) * 1024 * 1024) return false;
    zip_file_t* file = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
    if (!file) return false;
    QByteArray data(qsizetype(st.size), Qt::Uninitialized);
    const zip_int64_t got = zip_fread(file, data.data(), st.size);
    zip_fclose(file);
    // A short read or an error (-1) fails here, before *out is touched, so the caller's buffer
    // keeps its former value.
    if (got != zip_int64_t(st.size)) return false;
    *out = std::move(data);
    return true;
}

bool CSkinArchive::Contains(const QString& name) const {
    if (!m_zip) return false;
    return zip_name_locate(m_zip, NormalName(name).toUtf8().constData(), ZIP_FL_NOCASE) >= 0;
}

QStringList CSkinArchive::EntryNames() const {
    QStringList names;
    if (!m_zip) return names;
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    for (zip_int64_t i = 0; i < count; ++i)
        if (const char* n = zip_get_name(m_zip, zip_uint64_t(i), 0)) names << QString::fromUtf8(n);
    return names;
}

QImage CSkinArchive::Image(const QString& name) {
    // "Img\A.PNG" and "img/a.png" give the same key and so share one decoded picture.
    const QString key = NormalName(name).toLower();
    if (auto it = m_images.find(key); it != m_images.end()) return it.value();
    QByteArray bytes;
    QImage image;
    if (!Read(name, &bytes)) {
        Log(QStringLiteral("picture %1 is missing from %2").arg(name, m_label));
    } else if ((image = imaging::ReadPictureOfType(bytes, QFileInfo(name).suffix().toLatin1())).isNull()) {
        Log(QStringLiteral("picture %1 in %2 cannot be decoded").arg(name, m_label));
        image = QImage();
    } else {
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    m_images.insert(key, image);  // a miss is remembered too: one log line per picture
    return image;
}

void SetResourcePath(const QString& folder) {
    QMutexLocker lock(&g_lock);
    g_resourcePath = folder;
}

void SetResourceZip(const QString& zipName) {
    QMutexLocker lock(&g_lock);
    g_resourceZip = zipName;
}

QString ResourcePath() {
    QMutexLocker lock(&g_lock);
    return g_resourcePath;
}

QString ResourceZip() {
    QMutexLocker lock(&g_lock);
    return g_resourceZip;
}

// Adds a slash only where the folder lacks one: "/opt/skins" and "/opt/skins/" both give
// "/opt/skins/res.zip".
QString ResourceArchivePath() {
    QMutexLocker lock(&g_lock);
    if (g_resourcePath.isEmpty()) return {};
    QString p = g_resourcePath;
    if (!p.endsWith('/')) p += '/';
    return p + g_resourceZip;
}

void SetResourceArchive(const QString& folder, const QString& zipName) {
    SetResourcePath(folder);
    SetResourceZip(zipName);
}

bool ResourceArchiveExists() {
    const QString folder = ResourcePath();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return false;
    return QFileInfo(ResourceArchivePath()).isFile();
}

QString EmbeddedArchivePath(int resourceId) {
    return QStringLiteral(":/glimmora/zipres/%1.zip").arg(resourceId);
}

}  // namespace skin
