#include "integration/start_default_viewer_check.h"

#include <QMetaObject>

#include <memory>

#include "app/app_ids.h"
#include "app_config.h"
#include "integration/tessaly_exports.h"
#include "log/my_log.h"
#include "platform/skin/skin_common.h"
#include "platform/system/named_mutex.h"

CStartDefaultViewerCheck::~CStartDefaultViewerCheck() {
    if (m_thread.joinable()) m_thread.join();
}

bool CStartDefaultViewerCheck::Start(QObject* window) {
    if (m_thread.joinable()) return false;
    auto mutex = std::make_unique<platform::NamedMutex>();
    if (!mutex->Create(app_ids::kSetFileAssociationMutex) || !mutex->Wait(0)) {
        MYLOG_INFO("default viewer check skipped: another process is registering or checking");
        return false;
    }
    m_thread = std::thread([window, mutex = std::move(mutex)]() mutable {
        const int answer = integration::CallIsAssociationOK();
        mutex.reset();  // the check is over: an /install start may go ahead
        // The settings belong to the window thread; the window outlives this thread (its
        // destructor waits for it), and an event still queued when it goes is dropped with it.
        QMetaObject::invokeMethod(
            window,
            [window, answer] {
                MYLOG_INFO(QStringLiteral("default viewer check: %1").arg(answer));
                CAppConfig& config = CAppConfig::Instance();
                config.set_default_viewer = answer != 0;
                if (answer == 0 && config.default_viewer_start_tip)
                    skin::PostWindowMessage(window, kAskDefaultViewerMessage, 0, 0);
            },
            Qt::QueuedConnection);
    });
    return true;
}
