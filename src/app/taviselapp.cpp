#include "app/taviselapp.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QSessionManager>
#include <QTimer>
#include <QFileInfo>

#include "app/app_ids.h"
#include "app/command_line.h"
#include "app/crash_filter.h"
#include "app/crash_filter_guard.h"
#include "app/instance_control.h"
#include "app/ipc_receivers.h"
#include "app/test_crash.h"
#include "app_config.h"
#include "basic_lib/print_job.h"
#include "decode/current_image_state.h"
#include "folder/folder_list_instance.h"
#include "integration/brindle_wrapper.h"
#include "ipc/ipc_message_mgr.h"
#include "view_render/system_cache.h"
#include "view_render/thread_pool.h"
#include "lang/language.h"
#include "lang/qt_translations.h"
#include "lang/ui_text.h"
#include "log/my_log.h"
#include "mainwnd/main_accelerators.h"
#include "mainwnd/taviseldlg.h"
#include "platform/system/folders.h"
#include "platform/skin/skin_archive.h"
#include "platform/skin/skin_window.h"
#include "platform/system/named_mutex.h"
#include "platform/system/termination_signals.h"
#include "popup_dialog/message_box.h"

namespace {
CTaviselApp* g_app = nullptr;

QStringList ArgumentsAfterProgram(int argc, char** argv) {
    QStringList list;
    for (int i = 1; i < argc; ++i) list << QString::fromLocal8Bit(argv[i]);
    return list;
}
}  // namespace

QString MissingResourcesMessage() { return GetUiText(UiText::MissingArchive); }

CTaviselApp::CTaviselApp(int& argc, char** argv)
    : m_argc(argc), m_argv(argv), m_testCrash(ReadTestCrashSwitch()) {
    g_app = this;
    const QString data = platform::DataFolder();
    CMyLog::Instance().Start(data);
    CAppConfig::Instance();
    QCoreApplication::setApplicationName(GetLanguageText("app", "NAME"));
    if (!QFileInfo(data + "temp/crash").isDir()) platform::MakeFolder(data + "temp/crash");
}

CTaviselApp::~CTaviselApp() {
    m_crashGuard.reset();
    m_alwaysReceiver.reset();
    m_receiver.reset();
    m_com.reset();
    m_gdiplus.reset();
    m_qt.reset();
    g_app = nullptr;
}

CTaviselApp* CTaviselApp::Instance() { return g_app; }

int CTaviselApp::Run() {
    InitInstance();
    return ExitInstance();
}

bool CTaviselApp::ResourcesPresent() const {
    skin::SetResourceArchive(platform::ProgramFolder() + "resources", "res.zip");
    return skin::ResourceArchiveExists();
}

bool CTaviselApp::InitInstance() {
    m_com = std::make_unique<FCAutoInitializeCOM>();
    m_gdiplus = std::make_unique<FCAutoInitGDIPlus>();

    CCommandLine& commandLine = CCommandLine::Instance();
    commandLine.Parse(CCommandLine::JoinArguments(ArgumentsAfterProgram(m_argc, m_argv)));
    if (!commandLine.DecideStart()) return false;

    if (IsUpdatePending()) {
        // The upgrade's own mutex, when it is there but not ours to open, means an upgrade runs.
        const QString upgradeLock = platform::MutexFilePath(app_ids::kUpgradeMutex, ".exists");
        if (QFileInfo::exists(upgradeLock) && !QFileInfo(upgradeLock).isReadable()) return false;
        const QString arguments = commandLine.RawText() + " --need-upgrade-privilege-now --entry=main";
        if (!IsTrayProgramRunning() && StartTrayProgram(arguments)) return false;
    }

    // Before anything loads outside code or starts threads.
    InstallCrashFilter();
    SetCrashInfo(QStringLiteral("glimmoramain"), 0);

    // Windows exist from here on.
    m_qt = std::make_unique<QApplication>(m_argc, m_argv);
    // The platform plugin is loaded now; the guard checks again whenever more code may be.
    m_crashGuard = std::make_unique<CCrashFilterGuard>();
    InstallQtTranslations();  // Qt's own dialogs and buttons in the run's language

    if (!ResourcesPresent()) {
        // The message box of the program's own built-in skin: the archive is what is missing.
        ShowMessageBox(nullptr, MissingResourcesMessage(), kMsgBoxOk, QStringLiteral("left"), true);
        std::_Exit(-1);  // ends at once: the exit sequence does not run
    }

    RefreshReceivers();

    CTaviselDlg dialog;
    skin::SetMainWindow(&dialog);
    // The session ending or the system asking the program to end takes the close button's way
    // out, so what changed during the run is saved.
    const auto quit = [window = QPointer<CTaviselDlg>(&dialog)] {
        if (window) window->OnCommand(main_cmd::kCloseButton);
    };
    platform::WatchTerminationSignals(quit);
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, &dialog, [quit](QSessionManager&) {
        CIPCMessageMgr::Instance().OnSessionEnding();
        quit();
    });
    // Run as a normal top-level window: a modal one is announced to the window manager as a
    // dialog of some other window.
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    dialog.show();
    ReassertCrashFilter();  // showing the window loaded the input and style plugins
    if (m_testCrash != TestCrash::None)
        QTimer::singleShot(0, &dialog, [kind = m_testCrash] { CrashForTest(kind); });
    loop.exec();
    platform::StopWatchingTerminationSignals();
    skin::SetMainWindow(nullptr);
    return false;
}

void CTaviselApp::RefreshReceivers() {
    if (CAppConfig::Instance().only_one_instance) {
        if (!m_receiver) m_receiver = std::make_unique<CIPCReceiver>();
    } else {
        m_receiver.reset();
    }
    if (!m_alwaysReceiver) m_alwaysReceiver = std::make_unique<CIPCAlwaysReceiver>();
}

int CTaviselApp::ExitInstance() {
    CCurrentImageState::Instance().Close();
    CSystemCache::ReleaseInstance();
    ReleaseCurrentFolderImage();
    // The windows are gone, so no job waits on them; its jobs use the log and other statics.
    view_render::ShutdownProcessPool();
    // A print job still painting finishes while the log and Qt's printing are there.
    basic_lib::WaitForPrintJobs();
    // After the print jobs: one may still be reading the print file.
    DeleteTempFiles();
    m_gdiplus.reset();
    m_com.reset();
    CBrindleWrapper::Destroy();
    CIPCMessageMgr::Destroy();
    CMyLog::Destroy();
    CCommandLine::Destroy();
    return 0;
}
