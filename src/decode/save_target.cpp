/*
 * Replaces a file in one step: new content goes into a working file in the target's folder, which
 * Commit puts in the target's place. The constructor resolves links, records the target's state
 * and creates the working file; an empty working path means one of these steps failed.
 * SaveThroughTarget keeps the order of write, beforeCommit and Commit, and the destructor removes
 * a working file that was not committed.
 */
#include "decode/save_target.h"

#include <QDir>
#include <QFileInfo>

#include <random>

namespace {

constexpr int kNameTries = 100;

// Each thread draws its own numbers, so saves on two threads never share generator state.
unsigned RandomNumber() {
    thread_local std::mt19937 generator{std::random_device{}()};
    return unsigned(generator() % 32768u);
}

}  // namespace

CSaveTarget::CSaveTarget(const QString& target, bool mayReplace) : m_mayReplace(mayReplace) {
    if (target.isEmpty()) return;
    // Refuses a taken name before anything is created. Commit passes m_mayReplace on as well,
    // since a file may appear while the new one is written.
    if (!mayReplace && platform::NameTaken(target)) return;
    m_final = platform::FollowLinks(target);
    if (m_final.isEmpty()) return;
    m_target = platform::InspectFile(m_final);
    if (m_target.kind != platform::FileState::RegularFile && m_target.kind != platform::FileState::Missing) return;

    const QFileInfo finalInfo(m_final);
    const QString folder = finalInfo.path();
    // The working file keeps the extension because a writer may choose its format by it, as Encode
    // does.
    const QString extension = finalInfo.suffix().isEmpty() ? QString() : u'.' + finalInfo.suffix();
    for (int i = 0; i < kNameTries; ++i) {
        const QString candidate =
            folder + u'/' + QString::asprintf("tmp%u%u", unsigned(platform::TickCount()), RandomNumber()) + extension;
        switch (platform::CreateNewFile(candidate)) {
        case platform::NewFileResult::Created: m_working = candidate; return;
        // Only a name clash is worth another try.
        case platform::NewFileResult::NameTaken: continue;
        case platform::NewFileResult::Failed: return;  // a read-only or missing folder: no name will do
        }
    }
}

CSaveTarget::~CSaveTarget() {
    if (!m_committed && !m_working.isEmpty()) platform::RemoveFile(m_working);
}

bool CSaveTarget::Commit(bool /*targetIsShown*/) {
    if (m_working.isEmpty() || m_committed) return false;
    const bool existed = m_target.kind == platform::FileState::RegularFile;
    if (!platform::PutInPlace(m_working, m_final, existed ? &m_target : nullptr, m_mayReplace)) return false;
    // Set only after success: a failed attempt leaves the working file to the destructor.
    m_committed = true;
    return true;
}

namespace decode {

bool SaveThroughTarget(const QString& target, const std::function<bool(const QString& workingPath)>& write,
                       bool targetIsShown, const std::function<void()>& beforeCommit, bool mayReplace) {
    CSaveTarget save(target, mayReplace);
    if (save.GetWorkingPath().isEmpty() || !write(save.GetWorkingPath())) return false;
    if (beforeCommit) beforeCommit();
    return save.Commit(targetIsShown);
}

bool IsSameFile(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty()) return false;
    // Compared as cleaned absolute paths first, which also matches names of files that do not
    // exist yet.
    if (QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath()))
        return true;
    return platform::SameFileOnDisk(a, b);
}

}  // namespace decode
