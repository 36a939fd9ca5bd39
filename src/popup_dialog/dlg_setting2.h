#pragma once
// The settings dialog: the values of the settings store on five pages (general, habits, file
// types, screenshot hot key, lock screen). A change takes effect in memory at once; what the
// tray program must know goes to it at once; the file-type choices are registered when the
// dialog object is destroyed. Window thread only. The result of the modal run means nothing;
// afterwards DisplayChanged says whether the picture must be shown again.
#include <QFont>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

#include "integration/association_choices.h"
#include "lang/language.h"
#include "popup_dialog/hotctrl_paint.h"
#include "popup_dialog/use_zip_resource_dui_wnd.h"

namespace setting_page {
inline constexpr int kGeneral = 0;
inline constexpr int kHabits = 1;
inline constexpr int kFileTypes = 2;
inline constexpr int kScreenshot = 3;
inline constexpr int kLockScreen = 4;
}  // namespace setting_page

// Posted to the main window (wParam 0, lParam the new state) when "quick_indexes" changes.
inline constexpr unsigned kMsgQuickIndexesChanged = 0x8201;

class DlgSetting2 : public CDlgBase, public CMultiLanguageLoader {
public:
    // `startPage`: 0 for the settings command, 4 for the lock-screen request. `assocRecordFile`
    // empty: the usual "user_assoc.ini".
    explicit DlgSetting2(int startPage = setting_page::kGeneral, const QString& assocRecordFile = QString());
    // Hands the file-type choices made on the dialog to the association component.
    ~DlgSetting2() override;

    QString GetWindowClassName() const override { return QStringLiteral("DlgSetting2"); }
    QString GetSkinFile() const override { return QStringLiteral("setting.xml"); }
    QString GetSkinFolder() const override { return QString(); }
    void InitWindow() override;
    void Notify(skin::TNotifyUI& msg) override;
    void OnClick(skin::TNotifyUI& msg) override;
    skin::CControlUI* CreateControl(const QString& className) override;

    // The open dialog switches to the lock-screen page.
    void ShowPage();
    // True once a change needs the picture shown again.
    bool DisplayChanged() const { return m_displayChanged; }

    // The hot key as shown and sent (bits 0-7 key, 8-15 modifiers; 0 none).
    int HotKey() const { return m_hotKey; }
    QString HotKeyText() const { return m_hotKeyText; }
    // Sends hot key `value` to the tray program and shows it ("reset" applies Alt + D).
    void ApplyHotKey(int value);
    // The file-type choices made so far.
    const CAssociationChoices& Choices() const { return m_choices; }
    // The key-capture field; null until the screenshot page was first shown.
    CHotctrlPaint* HotKeyField() const { return m_hotKeyField; }

    // What the application does when the single-instance option changes: re-create or drop
    // the receiver that takes hand-overs. The main window sets it; unset, nothing happens.
    static std::function<void()>& InstanceReceiversRefresher();

    // The 24 file-type boxes in their order.
    static const QStringList& FileTypeNames();
    // The controls whose width follows their translated text.
    static const QStringList& FittedOptionNames();
    static const QStringList& FittedCheckNames();

private:
    void SetPageTitles();
    void FillGeneralPages();
    void FitWidths();
    // One option or check box of the general pages changed; false when `name` is none of them.
    bool GeneralControlChanged(const QString& name, bool on);
    void NumberFieldChanged(const QString& name, const QString& text);
    void FillFileTypes();
    void FileTypeChanged(const QString& name, bool on);
    void SetAllFileTypes(bool on);
    void FillLockScreen();
    void LockScreenChanged(skin::CControlUI* option);
    void PageSwitched(int page);
    void ShowHotKeyField(bool show);
    void OpenDefaultAppsPanel();

    int m_startPage;
    bool m_displayChanged = false;
    int m_hotKey = 0;
    QString m_hotKeyText;
    QFont m_hotKeyFont;
    QPointer<CHotctrlPaint> m_hotKeyField;
    CAssociationChoices m_choices;
};
