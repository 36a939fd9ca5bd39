#include "folder/current_folder_image.h"

#include "app_config.h"
#include "view_render/com_guard.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace folder {

// What one collection shares between the window thread and its collector thread. Both hold it,
// so the result is freed by whichever lets go last, also when the window is gone by then.
struct CollectJob {
    QString folder;
    QString currentName;
    bool currentRemoved = false;
    ShellViewOrderSource shellOrder;
    FCWindowHandle target = 0;

    std::atomic<bool> stop{false};
    FolderCollectResult result;
    bool readOk = false;

    std::mutex mutex;
    std::condition_variable finishedChanged;
    bool finished = false;
};

namespace {

void CollectorMain(std::shared_ptr<CollectJob> job) {
    FCAutoInitializeCOM com;
    job->readOk = CollectFolderImages(job->folder, job->currentName, job->currentRemoved, job->stop,
                                      job->shellOrder, job->result);
    // Blocks until the window thread has taken the result; returns at once when the list has
    // destroyed its window in the meantime (it stopped this collection).
    if (!job->stop.load()) FCMessageWindow::SendMessage(job->target, WM_FOLDER_NAMES_COLLECTED, FCMsgParam(job.get()), 0);
    {
        std::lock_guard<std::mutex> lock(job->mutex);
        job->finished = true;
    }
    job->finishedChanged.notify_all();
}

// No file-system access: only the text is made absolute and tidied ("//", "/./", "/../").
// A path that names no file (empty, or ending in a separator) stays without a file name.
QString AbsolutePath(const QString& path) {
    if (path.isEmpty()) return {};
    QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (path.endsWith(QLatin1Char('/')) && !clean.endsWith(QLatin1Char('/'))) clean += QLatin1Char('/');
    return clean;
}

}  // namespace

}  // namespace folder

using folder::CollectJob;

CCurrentFolderImage::CCurrentFolderImage() : m_shellOrder(&folder::GetShellViewOrder) {}

CCurrentFolderImage::~CCurrentFolderImage() { StopCollecting(); }

void CCurrentFolderImage::CollectFolder(FCWindowHandle reportWindow, const QString& path) {
    m_reportWindow = reportWindow;
    QString folderPath, name;
    folder::SplitPath(folder::AbsolutePath(path), folderPath, name);
    m_replacingRemoved = false;
    if (name.isEmpty()) {
        // No file named (an empty path, or a folder with a trailing separator): no list.
        StopCollecting();
        Reset();
        m_reportWindow = reportWindow;
        if (m_positionHook) m_positionHook(-1, 0);
        return;
    }

    if (m_job) {
        // The list may be incomplete: build it anew.
        StopCollecting();
    } else if (folderPath == m_folder) {
        // Folders are compared exactly: on this file system "Pics" and "pics" are two folders.
        const int index = folder::FindName(m_names, name);
        if (index >= 0) {
            m_currentIndex = index;
            ReportPosition();
            FCMessageWindow::SendMessage(m_reportWindow, WM_FOLDER_IMAGE_COLLECTED, 0, 0);
            return;
        }
    }

    m_folder = folderPath;
    m_names.assign(1, name);
    m_currentIndex = 0;
    if (m_positionHook) m_positionHook(0, 1);
    StartCollecting(name, false);
}

void CCurrentFolderImage::StartCollecting(const QString& currentName, bool currentRemoved) {
    if (m_job) StopCollecting();  // one collector at a time
    Create();
    auto job = std::make_shared<CollectJob>();
    job->folder = m_folder;
    job->currentName = currentName;
    job->currentRemoved = currentRemoved;
    job->shellOrder = m_shellOrder;
    job->target = GetSafeHwnd();
    try {
        m_thread = std::thread(folder::CollectorMain, job);
    } catch (const std::system_error&) {
        // No thread: the list stays as it is, navigation stays refused.
        Destroy();
        return;
    }
    m_job = std::move(job);
}

void CCurrentFolderImage::StopCollecting() {
    // First the window, so a collector about to hand its result over does not wait for us.
    if (GetSafeHwnd()) Destroy();
    if (!m_job) return;
    m_job->stop.store(true);
    bool finished;
    {
        std::unique_lock<std::mutex> lock(m_job->mutex);
        finished = m_job->finishedChanged.wait_for(lock, m_stopWaitLimit, [this] { return m_job->finished; });
    }
    if (finished)
        m_thread.join();
    else
        m_thread.detach();  // still inside a read that does not return; it frees its own share
    m_job.reset();
}

void CCurrentFolderImage::Reset() {
    m_reportWindow = 0;
    m_folder.clear();
    m_names.clear();
    m_currentIndex = -1;
    m_replacingRemoved = false;
}

bool CCurrentFolderImage::CanMove(int step) const {
    const int count = int(m_names.size());
    if (count < 2 || m_job) return false;
    if (!CAppConfig::Instance().view_folder_loop) {
        const long long n = (long long)m_currentIndex + step;
        if (n < 0 || n > count - 1) return false;
    }
    return true;
}

QString CCurrentFolderImage::GetNeighbour(int step) const {
    if (!CanMove(step)) return {};
    const int count = int(m_names.size());
    long long n = (long long)m_currentIndex + step;
    if (CAppConfig::Instance().view_folder_loop) {
        if (n < 0) n = count - 1;
        else if (n >= count) n = 0;
    }
    return folder::JoinPath(m_folder, m_names[size_t(n)]);
}

QString CCurrentFolderImage::GetCurrentPath() const {
    if (m_currentIndex < 0 || m_currentIndex >= int(m_names.size())) return {};
    return folder::JoinPath(m_folder, m_names[size_t(m_currentIndex)]);
}

QString CCurrentFolderImage::RemoveFile(const QString& path) {
    QString folderPath, name;
    folder::SplitPath(folder::AbsolutePath(path), folderPath, name);

    if (m_job) {
        // A file of another folder: this collection goes on untouched.
        if (folderPath != m_folder) return GetCurrentPath();
        const bool wasReplacing = m_replacingRemoved;
        StopCollecting();
        if (wasReplacing) {
            // Still looking for the successor of an earlier deletion; that deleted name keeps
            // deciding the place, and the fresh read no longer sees this file either.
            StartCollecting(m_removedName, true);
            m_replacingRemoved = m_job != nullptr;
            return {};
        }
        if (folder::FindName(m_names, name) >= 0) {
            // The current picture went while its folder was still being read: read it again
            // and let that collection choose the picture that takes its place (reported with
            // 0x81F9, wParam kFolderCurrentReplaced).
            m_names.clear();
            m_currentIndex = -1;
            m_removedName = name;
            StartCollecting(name, true);
            m_replacingRemoved = m_job != nullptr;
            if (!m_replacingRemoved) Reset();
            return {};
        }
        // Another file of the folder went; the interrupted read may have listed it already.
        StartCollecting(m_names.front(), false);
        return GetCurrentPath();
    }

    if (folderPath != m_folder || m_names.empty()) return GetCurrentPath();
    const int removed = folder::FindName(m_names, name);
    if (removed >= 0) {
        m_names.erase(m_names.begin() + removed);
        // A picture before the current one went: the current picture stays current.
        if (removed < m_currentIndex) --m_currentIndex;
    }
    if (m_names.empty()) {
        Reset();
        return {};
    }
    if (m_currentIndex < 0) m_currentIndex = 0;
    if (m_currentIndex > int(m_names.size()) - 1) m_currentIndex = int(m_names.size()) - 1;
    ReportPosition();
    return folder::JoinPath(m_folder, m_names[size_t(m_currentIndex)]);
}

FCMsgResult CCurrentFolderImage::OnMessage(std::uint32_t message, FCMsgParam wParam, FCMsgParam lParam) {
    if (message != WM_FOLDER_NAMES_COLLECTED) return FCMessageWindow::OnMessage(message, wParam, lParam);
    auto* job = reinterpret_cast<CollectJob*>(wParam);
    if (!m_job || job != m_job.get()) return 0;

    folder::FolderCollectResult& result = job->result;
    if (result.index != -1) {
        m_currentIndex = result.index;
        m_names.swap(result.names);  // the collector frees the old names with its result
    }
    m_lastReadOk = job->readOk;
    FCMessageWindow::ReplyMessage(0);
    m_thread.join();  // it only has to leave its send and end
    m_job.reset();
    Destroy();

    const bool replaced = m_replacingRemoved;
    m_replacingRemoved = false;
    // A deleted current picture with nothing left to take its place: the list is empty.
    if (replaced && m_names.empty()) m_currentIndex = -1;
    ReportPosition();
    FCMessageWindow::PostMessage(m_reportWindow, WM_FOLDER_IMAGE_COLLECTED, replaced ? kFolderCurrentReplaced : 0, 0);
    return 0;
}

void CCurrentFolderImage::ReportPosition() {
    if (m_positionHook) m_positionHook(m_currentIndex, int(m_names.size()));
    if (m_currentHook) m_currentHook(m_folder, m_currentIndex, m_names);
}

namespace folder {

namespace {

class CollectedWaiter : public FCMessageWindow {
public:
    FCMsgResult OnMessage(std::uint32_t message, FCMsgParam, FCMsgParam) override {
        if (message == WM_FOLDER_IMAGE_COLLECTED) {
            done = true;
            if (loop) loop->quit();
        }
        return 0;
    }
    bool done = false;
    QEventLoop* loop = nullptr;
};

}  // namespace

bool ListFolderInSteppingOrder(const QString& path, QStringList& names, int& index) {
    names.clear();
    index = -1;
    if (!QCoreApplication::instance()) return false;
    CCurrentFolderImage list;
    CollectedWaiter waiter;
    QEventLoop loop;
    waiter.loop = &loop;
    waiter.Create();
    list.CollectFolder(waiter.GetSafeHwnd(), path);
    if (list.IsCollecting() && !waiter.done) loop.exec();
    if (!waiter.done || !list.LastCollectionRead()) return false;
    for (const QString& name : list.GetNames()) names.append(name);
    index = list.GetCurrentIndex();
    return true;
}

}  // namespace folder
