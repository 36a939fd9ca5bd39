#include "tray_dispatch.h"

#include "ipc/hot_key_value.h"

#include <string>

#include "ipc/ipc_message.h"
#include "ipc/tray_messages.h"
#include "log/my_log.h"
#include "tray_settings.h"

namespace {

// The association component's value for "the current user".
constexpr int kCurrentUserKey = int(0x80000001u);
constexpr int kMaxExtension = 15;

}  // namespace

bool IsRecordableExtension(const QString& extension) {
    if (extension.isEmpty() || extension.size() > kMaxExtension) return false;
    for (const QChar c : extension)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

CTrayDispatch::CTrayDispatch(CTraySettings& settings, Hooks hooks, QObject* parent)
    : QObject(parent), m_settings(settings), m_hooks(std::move(hooks)) {}

int CTrayDispatch::GetRoutingId() { return tray_messages::kRoutingTray; }

void CTrayDispatch::OnPeerGone(bool) {}  // a viewer that ends leaves the tray running

void CTrayDispatch::OnMessage(const IPC::Message& received) {
    IPC::Message message(received);  // a copy to read from
    int32_t value = 0;
    switch (message.type()) {
    case tray_messages::kTypeCompleteExit:
        MYLOG_INFO(QStringLiteral("quit requested by the viewer"));
        if (m_hooks.quit) m_hooks.quit();
        break;
    case tray_messages::kTypeQuickIndexes:
        if (message.ReadInt(&value)) OnQuickIndexes(value != 0);
        break;
    case tray_messages::kTypeHotKey:
        if (message.ReadInt(&value)) OnHotKey(value);
        break;
    case tray_messages::kTypeFileTypeChoice: {
        std::string extension;
        if (message.ReadString(&extension) && message.ReadInt(&value))
            OnFileTypeChoice(QString::fromStdString(extension), value != 0);
        break;
    }
    case tray_messages::kTypeLockScreen:
        if (message.ReadInt(&value)) OnLockScreen(value != 0);
        break;
    case tray_messages::kTypeLockScreenMinutes:
        if (message.ReadInt(&value)) OnLockScreenMinutes(value);
        break;
    default:
        break;  // a newer viewer's message: nothing to do with it here
    }
}

void CTrayDispatch::ApplyStored() {
    // Until the viewer names one, the hot key is Alt + D, noted where the settings dialog shows it.
    if (const auto v = m_settings.Stored(tray_keys::kHotKey)) {
        emit hotKeyChanged(*v);
    } else {
        m_settings.Store(tray_keys::kHotKey, hot_key::kDefaultValue);
        emit hotKeyChanged(hot_key::kDefaultValue);
    }
    if (const auto v = m_settings.Stored(tray_keys::kLockScreen)) emit lockScreenChanged(*v != 0);
    if (const auto v = m_settings.Stored(tray_keys::kLockScreenMinutes)) emit lockScreenMinutesChanged(*v);
}

void CTrayDispatch::OnQuickIndexes(bool on) { m_settings.Store(tray_keys::kQuickIndexes, on ? 1 : 0); }

void CTrayDispatch::OnFileTypeChoice(const QString& extension, bool chosen) {
    if (extension == QLatin1String(tray_messages::kWholeViewer)) {
        if (m_hooks.callIntExport)
            m_hooks.callIntExport(chosen ? "SetDefaultImageViewer" : "UnInstall", chosen ? 0 : kCurrentUserKey);
        return;
    }
    // The text comes from another process: only a plain extension may become part of a record,
    // so no message can smuggle in separators and other file types.
    if (!IsRecordableExtension(extension)) return;
    if (m_hooks.setAssociation)
        m_hooks.setAssociation(QStringLiteral("|%1:%2|").arg(extension).arg(chosen ? 1 : 0));
}

void CTrayDispatch::OnHotKey(int hotKeyValue) {
    m_settings.Store(tray_keys::kHotKey, hotKeyValue);
    emit hotKeyChanged(hotKeyValue);
}

void CTrayDispatch::OnLockScreen(bool on) {
    m_settings.Store(tray_keys::kLockScreen, on ? 1 : 0);
    emit lockScreenChanged(on);
}

void CTrayDispatch::OnLockScreenMinutes(int minutes) {
    m_settings.Store(tray_keys::kLockScreenMinutes, minutes);
    emit lockScreenMinutesChanged(minutes);
}
