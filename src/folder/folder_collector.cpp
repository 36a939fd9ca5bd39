#include "folder/folder_collector.h"

#include "decode/picture_type.h"
#include "platform/shell/natural_compare.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace folder {

namespace {

bool HasHighByte(const char* s) {
    for (; *s; ++s)
        if (static_cast<unsigned char>(*s) >= 0x80) return true;
    return false;
}

// GetPictureType decides by the text after the last dot alone, so one answer per distinct
// ending serves a whole folder (a folder has few). Past a handful of endings it asks directly.
class PictureTypeCache {
public:
    int TypeOf(const QString& name) {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const QStringView ending = dot < 0 ? QStringView() : QStringView(name).mid(dot + 1);
        for (const auto& known : m_known)
            if (known.first == ending) return known.second;
        const int type = GetPictureType(name);
        if (m_known.size() < 32) m_known.emplace_back(ending.toString(), type);
        return type;
    }

private:
    std::vector<std::pair<QString, int>> m_known;
};

// Reads the entries of the folder straight from the directory stream: the entry type usually
// comes with the entry, so a stat is needed only for links and for file systems that do not
// report types.
bool ScanFolder(const QString& folder, const std::atomic<bool>& stop, FolderCollectResult& result,
                std::vector<QString>& pictures) {
    if (folder.isEmpty()) return false;
    const QByteArray encoded = QFile::encodeName(folder);
    DIR* dir = ::opendir(encoded.constData());
    if (!dir) return false;
    const int fd = ::dirfd(dir);
    PictureTypeCache types;
    while (!stop.load(std::memory_order_relaxed)) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) break;
        const char* raw = entry->d_name;
        unsigned char type = entry->d_type;
        if (type == DT_LNK || type == DT_UNKNOWN) {
            struct stat st;
            // A link counts as what it points at; a dangling one cannot be opened at all.
            if (::fstatat(fd, raw, &st, 0) != 0) continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : (S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN);
        }
        const QString name = QFile::decodeName(raw);
        // A name that is not valid in the file-name encoding could never be opened again by
        // the text we would hold for it.
        if (HasHighByte(raw) && QFile::encodeName(name) != QByteArray(raw)) continue;
        if (type == DT_DIR) {
            result.folderNames.insert(name);
            continue;
        }
        // Pipes, sockets and devices are not opened as pictures, whatever their name.
        if (type != DT_REG) continue;
        if (types.TypeOf(name) != 0) pictures.push_back(name);
    }
    ::closedir(dir);
    return !stop.load(std::memory_order_relaxed);
}

struct SortEntry {
    platform::LogicalSortKey key;
    QString name;
};

bool SortsBefore(const SortEntry& a, const SortEntry& b) {
    const int r = a.key.Compare(b.key);
    if (r != 0) return r < 0;
    // Names equal in the logical order (they differ in letter case only): a fixed order, so
    // the list does not depend on the order the directory happened to return.
    return a.name < b.name;
}

}  // namespace

bool GetShellViewOrder(const QString&, QStringList& items, const std::atomic<bool>&) {
    items.clear();
    return false;
}

int FindName(const std::deque<QString>& names, const QString& name) {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return int(i);
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

QString FirstPictureInFolder(const QString& folder) {
    const std::atomic<bool> stop{false};
    FolderCollectResult result;
    if (!CollectFolderImages(folder, QString(), false, stop, GetShellViewOrder, result) || result.names.empty())
        return {};
    return JoinPath(folder, result.names.front());
}

QString JoinPath(const QString& folder, const QString& name) {
    if (folder.endsWith(QLatin1Char('/'))) return folder + name;
    return folder + QLatin1Char('/') + name;
}

void SplitPath(const QString& path, QString& folder, QString& name) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        folder.clear();
        name = path;
        return;
    }
    name = path.mid(slash + 1);
    folder = path.left(slash);
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
    if (folder.isEmpty()) folder = QStringLiteral("/");
}

bool CollectFolderImages(const QString& folder, const QString& currentName, bool currentRemoved,
                         const std::atomic<bool>& stop, const ShellViewOrderSource& shellOrder,
                         FolderCollectResult& result) {
    result = FolderCollectResult();
    std::vector<QString> found;
    if (!ScanFolder(folder, stop, result, found)) return false;

    std::vector<SortEntry> entries;
    entries.reserve(found.size());
    for (QString& name : found) entries.push_back({platform::LogicalSortKey(name), std::move(name)});
    if (stop.load(std::memory_order_relaxed)) return false;
    // Keys are computed once; the sort moves only pointers.
    std::vector<const SortEntry*> order;
    order.reserve(entries.size());
    for (const SortEntry& e : entries) order.push_back(&e);
    std::sort(order.begin(), order.end(), [](const SortEntry* a, const SortEntry* b) { return SortsBefore(*a, *b); });
    for (const SortEntry* e : order) result.names.push_back(e->name);

    if (currentRemoved) {
        // The deleted picture's place goes to the first name sorted after it.
        const platform::LogicalSortKey removedKey(currentName);
        const SortEntry removed{removedKey, currentName};
        const auto at = std::lower_bound(order.begin(), order.end(), &removed,
                                         [](const SortEntry* a, const SortEntry* b) { return SortsBefore(*a, *b); });
        int index = int(at - order.begin());
        if (index >= int(result.names.size())) index = int(result.names.size()) - 1;
        // The file may still be there (the deletion failed): then it simply stays current.
        const int exact = FindName(result.names, currentName);
        result.index = exact >= 0 ? exact : index;
    } else {
        result.index = FindName(result.names, currentName);
    }

    // Follow the order of an open file-browser window on the same folder, if one is known and
    // it shows the current picture. Without one the logical order above stands.
    QStringList shellItems;
    if (shellOrder) shellOrder(folder, shellItems, stop);
    if (stop.load(std::memory_order_relaxed)) return false;
    if (!shellItems.isEmpty()) {
        std::deque<QString> filtered;
        for (const QString& item : shellItems) {
            if (result.folderNames.count(item)) continue;
            if (GetPictureType(item) == 0) continue;
            filtered.push_back(item);
        }
        const int position = currentRemoved ? -1 : FindName(filtered, currentName);
        if (position >= 0) {
            result.names.swap(filtered);
            result.index = position;
        }
    }
    return true;
}

}  // namespace folder
