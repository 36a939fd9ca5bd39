#pragma once
// The application object: start-up, the decision whether to show a window, and the exit order.
#include <QString>
#include <memory>

class QApplication;
class CIPCReceiver;
class CIPCAlwaysReceiver;
class CCrashFilterGuard;
enum class TestCrash;

// Guards whose lifetime brackets the run. On this platform the services they stand for need
// no start-up, so they hold nothing; they keep their place in the order of creation.
struct FCAutoInitializeCOM {};
struct FCAutoInitGDIPlus {};

class CTaviselApp {
public:
    // The steps that run before anything else: the log, the settings (and with them the
    // language), the application name, and the data folder with temp/ and temp/crash/.
    CTaviselApp(int& argc, char** argv);
    ~CTaviselApp();

    static CTaviselApp* Instance();

    // Runs start-up to the end of the main window and then the exit sequence; the exit code.
    int Run();

    // Creates or destroys the single-instance receiver by `only_one_instance`, and creates
    // the always receiver when missing. The settings dialog calls it when the option changes.
    void RefreshReceivers();
    bool HasSingleInstanceReceiver() const { return m_receiver != nullptr; }

private:
    bool InitInstance();
    int ExitInstance();
    bool ResourcesPresent() const;

    int& m_argc;
    char** m_argv;
    const TestCrash m_testCrash;  // tests only: a fault on purpose once the window is up
    std::unique_ptr<QApplication> m_qt;
    // Members in order of creation; destroyed in reverse.
    std::unique_ptr<FCAutoInitGDIPlus> m_gdiplus;
    std::unique_ptr<FCAutoInitializeCOM> m_com;
    std::unique_ptr<CIPCReceiver> m_receiver;
    std::unique_ptr<CIPCAlwaysReceiver> m_alwaysReceiver;
    std::unique_ptr<CCrashFilterGuard> m_crashGuard;
};

// The message shown when the skin archive is missing.
QString MissingResourcesMessage();
