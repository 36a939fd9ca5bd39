#include "popup_dialog/dlg_setting2.h"

#include <QLineEdit>

#include "app_config.h"
#include "integration/file_association.h"
#include "ipc/hot_key_value.h"
#include "ipc/tray_messages.h"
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
        LineEdit()->setAlignment(Qt::AlignCenter);
        SetTextAlign(skin::kAlignCenter | skin::kAlignVCenter);
    }
    QString GetClass() const override { return QStringLiteral("CenterEdit"); }
};

const QString kPageList = QStringLiteral("page_list");
const QString kPages = QStringLiteral("pages");

}  // namespace

std::function<void()>& DlgSetting2::InstanceReceiversRefresher() {
    static std::function<void()> refresher;
    return refresher;
}

DlgSetting2::DlgSetting2(int startPage, const QString& assocRecordFile)
    : CMultiLanguageLoader(QStringLiteral("DLG_SETTING")), m_startPage(startPage), m_choices(assocRecordFile) {}

DlgSetting2::~DlgSetting2() { m_choices.ApplyOnClose(); }

skin::CControlUI* DlgSetting2::CreateControl(const QString& className) {
    if (className == QLatin1String("CenterEdit")) return new CCenterTxtEdit;
    return nullptr;
}

void DlgSetting2::InitWindow() {
    CDlgBase::InitWindow();
    // The dialog shows what is stored; what changed in memory since the last save (placement,
    // the wheel choice, the toolbar's side) is stored first, so reading the file loses nothing.
    CAppConfig& config = CAppConfig::Instance();
    if (QWidget* main = skin::MainWindow(); main && main->isVisible()) config.StorePosition(main);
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

    FitWidths();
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
        if (!GeneralControlChanged(name, on)) {
            if (FileTypeNames().contains(name)) FileTypeChanged(name, on);
            else if (name == QLatin1String("all")) SetAllFileTypes(on);
            else if (on) LockScreenChanged(sender);
        }
    } else if (msg.sType == QLatin1String("textchanged")) {
        NumberFieldChanged(name, sender ? sender->GetText() : QString());
    } else if (msg.sType == QLatin1String("itemselect") && name == kPageList) {
        if (msg.wParam != -1)
            if (auto* pages = FindControlAs<skin::CTabLayoutUI>(kPages)) pages->SelectItem(int(msg.wParam));
    } else if (msg.sType == QLatin1String("tabselect") && name == kPages) {
        PageSwitched(int(msg.wParam));
    }
    CDlgBase::Notify(msg);
}

void DlgSetting2::OnClick(skin::TNotifyUI& msg) {
    const QString name = msg.pSender->GetName();
    if (name == QLatin1String("cls")) Close(0);
    else if (name == QLatin1String("reset")) ApplyHotKey(hot_key::kDefaultValue);
    else if (name == QLatin1String("sys_panel")) OpenDefaultAppsPanel();
}

void DlgSetting2::OpenDefaultAppsPanel() { platform::OpenDefaultAppsSettings(); }

// ---- the screenshot page ------------------------------------------------------------------

void DlgSetting2::PageSwitched(int page) { ShowHotKeyField(page == setting_page::kScreenshot); }

void DlgSetting2::ShowHotKeyField(bool show) {
    if (!show) {
        if (m_hotKeyField) {
            m_hotKeyField->EndCapture();
            m_hotKeyField->hide();
        }
        return;
    }
    if (!m_hotKeyField) {
        skin::CControlUI* place = FindControl(QStringLiteral("edt_keys"));
        if (!place) return;
        // Inside the placeholder's frame: 1 pixel left and right, 4 at the top, 1 at the bottom.
        const QRect inner = place->rect().adjusted(1, 4, -1, -1);
        m_hotKeyField = new CHotctrlPaint(place, inner, m_hotKeyFont, m_hotKey);
        m_hotKeyField->onCommit = [this](int value) { ApplyHotKey(value); };
    }
    m_hotKeyField->SetHotKey(m_hotKey);
    m_hotKeyField->show();
    m_hotKeyField->update();
}

void DlgSetting2::ApplyHotKey(int value) {
    // The tray program stores it (the dialog never writes the key) and takes it at once.
    tray_messages::SendHotKey(value);
    m_hotKey = value;
    m_hotKeyText = HotkeyCtrlBase::FormatHotkey(value);
    if (m_hotKeyField) {
        m_hotKeyField->SetHotKey(value);
        m_hotKeyField->update();
    }
}

// ---- the lock-screen page -----------------------------------------------------------------

void DlgSetting2::FillLockScreen() {
    // The stored choices, so the page shows what the tray program uses.
    const CAppConfig& config = CAppConfig::Instance();
    if (auto* on = FindControlAs<skin::COptionUI>(QStringLiteral("lockscreen_yes"))) on->Selected(config.lockscreen_enable, false);
    if (auto* off = FindControlAs<skin::COptionUI>(QStringLiteral("lockscreen_no"))) off->Selected(!config.lockscreen_enable, false);
    for (auto* option : findChildren<QWidget*>()) {
        auto* o = dynamic_cast<skin::COptionUI*>(option);
        if (o && o->GetName().contains(QLatin1String("minutes_")) && o->GetTag() == config.lockscreen_time)
            o->Selected(true, false);
    }
}

void DlgSetting2::LockScreenChanged(skin::CControlUI* option) {
    CAppConfig& config = CAppConfig::Instance();
    const QString name = option->GetName();
    if (name == QLatin1String("lockscreen_yes") || name == QLatin1String("lockscreen_no")) {
        config.lockscreen_enable = name == QLatin1String("lockscreen_yes");
        config.Save();
        tray_messages::SendLockScreen(config.lockscreen_enable);
        config.Load();
    } else if (name.contains(QLatin1String("minutes_"))) {
        config.lockscreen_time = int(option->GetTag());
        config.lockscreen_user_changed_time = true;
        config.Save();
        tray_messages::SendLockScreenMinutes(config.lockscreen_time);
        config.Load();
    }
}

// ---- the file-type page -------------------------------------------------------------------

const QStringList& DlgSetting2::FileTypeNames() {
    static const QStringList names = {"jpg", "gif", "png", "bmp", "tiff", "ico", "webp", "tga",
                                      "psd", "jp2", "pcx", "raw", "g3",  "dds", "cut", "xbm",
                                      "xpm", "wmf", "pfm", "pcd", "j2k", "hdr", "sgi", "exr"};
    return names;
}

void DlgSetting2::FillFileTypes() {
    for (const QString& name : FileTypeNames()) {
        auto* box = FindControlAs<skin::CCheckBoxUI>(name);
        if (!box) continue;
        box->SetText(name.toUpper());
        box->SetCheck(IsViewerChoiceFor(name), false);
    }
}

void DlgSetting2::FileTypeChanged(const QString& name, bool on) {
    auto* box = FindControl(name);
    const QString extension = (box ? box->GetText() : name).toLower();
    m_choices.RecordChoice(extension, on);
    tray_messages::SendFileTypeChoice(extension, on);
}

void DlgSetting2::SetAllFileTypes(bool on) {
    for (const QString& name : FileTypeNames())
        if (auto* box = FindControlAs<skin::CCheckBoxUI>(name)) box->SetCheck(on);
}
