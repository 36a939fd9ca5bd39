#pragma once
// The pictures of the folder that holds the current picture, in stepping order, and the
// position of the current picture among them.
//
// Collecting a folder runs on a thread of its own. Until it has finished the list holds only the
// current picture and navigation is refused; the result is then taken over on the window thread
// and the report window receives 0x81F9. Every public operation runs on the window thread.
#include "folder/folder_collector.h"
#include "view_render/message_window.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <thread>

// Collected names handed over by the collector thread to the list's own message window
// (wParam: the collection, lParam: 0).
constexpr std::uint32_t WM_FOLDER_NAMES_COLLECTED = 0x8032;
// To the report window: the folder has been collected or the position changed.
// wParam is 0, or kFolderCurrentReplaced when the current picture was deleted during a
// collection and the collection has now chosen the one that takes its place (GetCurrentPath).
constexpr std::uint32_t WM_FOLDER_IMAGE_COLLECTED = 0x81F9;
constexpr FCMsgParam kFolderCurrentReplaced = 1;

namespace folder {
struct CollectJob;
}

class CCurrentFolderImage : public FCMessageWindow {
public:
    // Receives (current index, count) whenever the position changes: the title's "3/120".
    using PositionHook = std::function<void(int index, int count)>;
    // Receives (folder, current index, names) after every change, for preparing the neighbours.
    using CurrentHook = std::function<void(const QString& folder, int index, const std::deque<QString>& names)>;

    CCurrentFolderImage();
    ~CCurrentFolderImage() override;

    // Makes `path` the current picture: a known picture of the collected folder only moves the
    // position (and the report window hears of it at once); anything else starts a collection.
    void CollectFolder(FCWindowHandle reportWindow, const QString& path);
    bool CanMove(int step) const;
    // Full path of the picture `step` places away, or an empty text when CanMove(step) is false.
    QString GetNeighbour(int step) const;
    // After the file at `path` was deleted: the path of the picture that now takes the current
    // place, or an empty text when none is known (yet).
    QString RemoveFile(const QString& path);
    void StopCollecting();
    void Reset();

    FCMsgResult OnMessage(std::uint32_t message, FCMsgParam wParam, FCMsgParam lParam) override;

    // The current picture's full path, or an empty text.
    QString GetCurrentPath() const;
    const QString& GetFolder() const { return m_folder; }
    const std::deque<QString>& GetNames() const { return m_names; }
    int GetCurrentIndex() const { return m_currentIndex; }
    int GetCount() const { return int(m_names.size()); }
    bool IsCollecting() const { return m_job != nullptr; }
    FCWindowHandle GetReportWindow() const { return m_reportWindow; }
    // Whether the last finished collection could read its folder.
    bool LastCollectionRead() const { return m_lastReadOk; }

    void SetPositionHook(PositionHook hook) { m_positionHook = std::move(hook); }
    void SetCurrentHook(CurrentHook hook) { m_currentHook = std::move(hook); }
    // Where the file browser's order comes from; GetShellViewOrder unless replaced.
    void SetShellViewOrderSource(folder::ShellViewOrderSource source) { m_shellOrder = std::move(source); }
    // How long StopCollecting waits for a collector that does not stop (a folder on a hung
    // network drive); after that the collector is left to finish on its own and clean up after
    // itself.
    void SetStopWaitLimit(std::chrono::milliseconds limit) { m_stopWaitLimit = limit; }

private:
    void StartCollecting(const QString& currentName, bool currentRemoved);
    void ReportPosition();

    FCWindowHandle m_reportWindow = 0;
    QString m_folder;
    std::deque<QString> m_names;
    int m_currentIndex = -1;
    // Non-null from the start of a collection until its result has been taken. The collector
    // thread shares it, so the stop flag and the result stay valid for whichever side is last.
    std::shared_ptr<folder::CollectJob> m_job;
    std::thread m_thread;
    // Set while a collection looks for the picture that takes the place of m_removedName.
    bool m_replacingRemoved = false;
    QString m_removedName;
    bool m_lastReadOk = false;

    PositionHook m_positionHook;
    CurrentHook m_currentHook;
    folder::ShellViewOrderSource m_shellOrder;
    std::chrono::milliseconds m_stopWaitLimit{2000};
};

namespace folder {

// For the headless tool: lists the folder of `path` through the viewer's own folder list (the
// same collector and hand-over) and gives its names and the position of `path` in them, as the
// viewer's title would show it (index + 1 of names.size()). Needs a Qt application object; runs
// the calling thread's event loop until the collection is done. False when the folder of
// `path` cannot be read.
bool ListFolderInSteppingOrder(const QString& path, QStringList& names, int& index);

}  // namespace folder
