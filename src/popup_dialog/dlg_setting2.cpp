/*
 * Runs the frame of the settings dialog: it loads the stored values, fills the pages and routes
 * each control's notification to the handler for its group. The page list on the side drives the
 * tab layout, and the layout's own tabselect then leads to PageSwitched. File-type choices gather
 * in m_choices and are applied only in the destructor.
 */
#include "popup_dialog/dlg_setting2.h"

#include <QLineEdit>

#include "app_config.h"
#include "ipc/hot_key_value.h"
#include "platform/shell/default_apps_settings.h"
#include "platform/skin/skin_common.h"
#include "platform/skin/skin_controls.h"
#include "platform/skin/skin_list.h"
#include "popup_dialog/hotctrl_paint.h"
#include "popup_dialog/setting_texts.h"

namespace {

// An edit whose text stands centred in its box.
class CCenterTxtEdit : public skin::CEditUI {
public:
    CCenterTxtEdit() {
        // Alignment is set twice, on the Qt line edit and on the skin control that owns it.
        LineEdit()->setAlignment(Qt::AlignCenter);
        SetTextAlign(skin::kAlignCenter | skin::kAlignVCenter);
    }
    QString GetClass() const override { return QStringLiteral("CenterEdit"); }
};

const QString kPageList = QStringLiteral("page_list");
const QString kPages = QStringLiteral("pages");

}  // namespace

std::function<void()>& DlgSetting2::InstanceReceiversRefresher() {
    // Returned by reference so that the main window can assign to it. It starts empty, and calling
    // an empty std::function throws, so test it before a call.
    static std::function<void()> refresher;
    return refresher;
}

DlgSetting2::DlgSetting2(int startPage, const QString& assocRecordFile)
    : CMultiLanguageLoader(QStringLiteral("DLG_SETTING")), m_startPage(startPage), m_choices(assocRecordFile) {}

DlgSetting2::~DlgSetting2() {
    // The field outlives this object's members by a moment (it goes with the window's controls).
    if (m_hotKeyField) m_hotKeyField->onCommit = nullptr;
    // Done here and not in OnClick, so the choices are applied whichever way the dialog was
    // closed.
    m_choices.ApplyOnClose();
}

skin::CControlUI* DlgSetting2::CreateControl(const QString& className) {
    if (className == QLatin1String("CenterEdit")) return new CCenterTxtEdit;
    return nullptr;
}

void DlgSetting2::InitWindow() {
    CDlgBase::InitWindow();
    // The dialog shows what is stored; what changed in memory since the last save (placement,
    // the wheel choice, the toolbar's side) is stored first, so reading the file loses nothing.
    CAppConfig& config = CAppConfig::Instance();
    config.Save();
    config.Load();

    m_hotKeyFont = QFont(skin::MapFontFace(QStringLiteral("微软雅黑")));
    m_hotKeyFont.setPixelSize(14);
    m_hotKeyFont.setWeight(QFont::Normal);

    SetPageTitles();
    FillGeneralPages();
    FillFileTypes();
    FillLockScreen();
    if (skin::CControlUI* panel = FindControl(QStringLiteral("sys_panel")))
        panel->SetVisible(platform::DefaultAppsSettingsCall().IsValid());

    m_hotKey = config.ReadSnipHotkey();
    m_hotKeyText = HotkeyCtrlBase::FormatHotkey(m_hotKey);

    // Comes after the pages have their texts, because the widths follow the translated text.
    FitWidths();
    // Selecting the page comes last, so the hot key, its text and its font are ready for whatever
    // the page switch sets off. Only kLockScreen is honoured as a start page; another value, such
    // as 2, opens the general page.
    if (m_startPage == setting_page::kLockScreen) ShowPage();
    else if (auto* list = FindControlAs<skin::CListUI>(kPageList)) list->SelectItem(setting_page::kGeneral);
}

void DlgSetting2::SetPageTitles() {
    const std::pair<const char*, QString> titles[] = {
        {"routine", GetText(1)},
        {"habit", GetText(2)},
        {"fileassoc", GetText(3)},
        {"shotscreen", GetSettingText(SettingText::ScreenshotPage)},
    };
    // Rows are found by name, and one that the skin lacks is skipped. The lock-screen row gets no
    // title here.
    for (const auto& [name, text] : titles)
        if (skin::CControlUI* row = FindControl(QString::fromLatin1(name))) row->SetText(text);
}

void DlgSetting2::ShowPage() {
    if (auto* list = FindControlAs<skin::CListUI>(kPageList)) list->SelectItem(setting_page::kLockScreen);
}

void DlgSetting2::Notify(skin::TNotifyUI& msg) {
    skin::CControlUI* sender = msg.pSender;
    const QString name = sender ? sender->GetName() : QString();
    if (msg.sType == QLatin1String("selectchanged") && sender) {
        const bool on = msg.wParam != 0;
        // The order of the tests matters: general controls are tried first, then the file-type
        // boxes, then "all". Whatever is left is taken for a lock-screen option, so a new check
        // box needs its own branch before that or it ends up in LockScreenChanged. Options there
        // count only when switched on; the one being switched off is ignored.
        if (!GeneralControlChanged(name, on)) {
            if (FileTypeNames().contains(name)) FileTypeChanged(name, on);
            else if (name == QLatin1String("all")) SetAllFileTypes(on);
            else if (on) LockScreenChanged(sender);
        }
    } else if (msg.sType == QLatin1String("textchanged")) {
        NumberFieldChanged(name, sender ? sender->GetText() : QString());
    } else if (msg.sType == QLatin1String("itemselect") && name == kPageList) {
        // A wParam of -1 means no row is selected, and the visible page then stays as it is.
        if (msg.wParam != -1)
            if (auto* pages = FindControlAs<skin::CTabLayoutUI>(kPages)) pages->SelectItem(int(msg.wParam));
    } else if (msg.sType == QLatin1String("tabselect") && name == kPages) {
        // Hangs on the tab layout's event and not on the list's, so it follows the page actually
        // shown.
        PageSwitched(int(msg.wParam));
    }
    CDlgBase::Notify(msg);
}

void DlgSetting2::OnClick(skin::TNotifyUI& msg) {
    const QString name = msg.pSender->GetName();
    // Closing this way does not drop any changes: the file-type choices are still applied when the
    // object is destroyed.
    if (name == QLatin1String("cls")) Close(0);
    else if (name == QLatin1String("reset")) ApplyHotKey(hot_key::kDefaultValue);
    else if (name == QLatin1String("sys_panel")) OpenDefaultAppsPanel();
}

void DlgSetting2::OpenDefaultAppsPanel() { platform::OpenDefaultAppsSettings(); }
