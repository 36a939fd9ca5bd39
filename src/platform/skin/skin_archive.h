#pragma once
// Zip archives that hold the skins and their pictures: a file on disk or one stored among the
// program's own Qt resources. Archives are opened once and shared by every window using them.
#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>

#include <memory>

struct zip;

namespace skin {

class CSkinArchive {
public:
    ~CSkinArchive();
    // The archive at a path on disk; null (and a log line) when missing or not a zip archive.
    static std::shared_ptr<CSkinArchive> OpenFile(const QString& path);
    // The archive embedded in the program under a resource id; null when there is none.
    static std::shared_ptr<CSkinArchive> OpenEmbedded(int resourceId);
    // The archive held in memory (a copy is kept).
    static std::shared_ptr<CSkinArchive> OpenMemory(const QByteArray& bytes, const QString& label);
    // Forgets the shared archives, so a changed file on disk is read again.
    static void ClearCache();

    // Entry names are matched without regard to letter case, '\' counts as '/'.
    bool Read(const QString& name, QByteArray* out) const;
    bool Contains(const QString& name) const;
    // Every entry's name as stored, in the archive's order.
    QStringList EntryNames() const;
    // Decoded picture of an entry, cached; a null image (and one log line) when missing.
    QImage Image(const QString& name);
    QString Label() const { return m_label; }

private:
    CSkinArchive() = default;
    static std::shared_ptr<CSkinArchive> FromBytes(QByteArray bytes, const QString& label);
    QByteArray m_bytes;
    zip* m_zip = nullptr;
    QString m_label;
    QHash<QString, QImage> m_images;
};

// The resource archive every zip-file skin window reads: start-up points it at the program's
// "resources" folder and "res.zip".
void SetResourcePath(const QString& folder);
void SetResourceZip(const QString& zipName);
QString ResourcePath();
QString ResourceZip();
// Folder followed by the zip name; empty when no folder was set.
QString ResourceArchivePath();
// Both calls above in one: the archive at folder/zipName.
void SetResourceArchive(const QString& folder, const QString& zipName);
// True when the resource folder and its archive exist on disk.
bool ResourceArchiveExists();

// Resource id under which the built-in message box skins are embedded.
constexpr int kBuiltinSkinResourceId = 161;
// Qt resource path of an embedded archive.
QString EmbeddedArchivePath(int resourceId);

}  // namespace skin
