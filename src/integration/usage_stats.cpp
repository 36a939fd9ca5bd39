#include "integration/usage_stats.h"

#include <mutex>

#include "brindle.h"
#include "integration/brindle_module.h"
#include "log/my_log.h"

namespace {

// The exports' types, from the component's own header (fetched by name, never linked).
using StartStatFn = decltype(&StartStat);
using SendStatUrlFn = decltype(&SendStatUrl);
using WaitStatCompleteFn = decltype(&WaitStatComplete);

constexpr int kEndOfProcessWaitMs = 2000;

// The component once found, kept for the life of the process; looked for again while missing.
platform::Component* StatisticsComponent() {
    static std::mutex lock;
    static platform::Component* cached = nullptr;
    std::lock_guard guard(lock);
    if (!cached) {
        cached = FindStatisticsComponent().release();
        if (!cached) {
            static std::once_flag told;
            std::call_once(told, [] { MYLOG_INFO("usage statistics: Brindle not found, reports skipped"); });
        }
    }
    return cached;
}

// Made by the first report: starts the statistics; at the end of the process it waits for the
// reports still pending.
class StatisticsGuard {
public:
    explicit StatisticsGuard(const platform::Component& component)
        : m_wait(component.Function<WaitStatCompleteFn>("WaitStatComplete")) {
        if (auto start = component.Function<StartStatFn>("StartStat")) start();
    }
    ~StatisticsGuard() {
        if (m_wait) m_wait(kEndOfProcessWaitMs);
    }

private:
    WaitStatCompleteFn m_wait;
};

void EnsureStatisticsStarted(const platform::Component& component) { static StatisticsGuard guard(component); }

const char16_t* Utf16(const QString& text) { return reinterpret_cast<const char16_t*>(text.utf16()); }

}  // namespace

bool ReportEvent(const QString& category, const QString& event) {
    if (category.isEmpty() || event.isEmpty()) return false;
    platform::Component* component = StatisticsComponent();
    if (!component) return false;
    EnsureStatisticsStarted(*component);
    auto send = component->Function<SendStatUrlFn>("SendStatUrl");
    return send && send(Utf16(category), Utf16(event)) != 0;
}

QByteArray LaunchSource(const QString& fromValue) {
    static const struct {
        const char* from;
        const char* source;
    } kSources[] = {
        {"task", "auto"},
        {"reg_run", "auto_reg"},
        {"svc", "svc"},
        {"startmenu", "menu"},
        {"main", "main"},
        {"desktop", "lnk"},
        {"tray", "tray"},
        {"newinstall", "newinstall"},
        {"upinstall", "upinstall"},
        {"contextmenu", "contextmenu"},
        {"openwith", "shell"},
    };
    const QByteArray from = fromValue.toUtf8();
    for (const auto& entry : kSources)
        if (from == entry.from) return entry.source;
    return "unknown";
}

void ReportStart(const QString& fromValue) {
    ReportEvent(QStringLiteral("main"), QString::fromUtf8("open_" + LaunchSource(fromValue)));
}

void ReportFeature(const QString& name) { ReportEvent(QStringLiteral("feature"), name); }
