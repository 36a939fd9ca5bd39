// The settings dialog's first two pages: the options and check boxes that stand for one setting
// each, the two number fields, and the widths fitted to the translated labels.
#include <QFontMetrics>

#include <functional>

#include "app_config.h"
#include "platform/skin/skin_controls.h"
#include "popup_dialog/dlg_setting2.h"
#include "popup_dialog/setting_number_fields.h"

namespace {

enum class Kind { Option, Check };

// One control of the general pages: its label's key, how the settings show in it, what a change
// does (`on`: the new state; an option acts only when it becomes selected), and whether the
// picture must be shown again afterwards.
struct GeneralControl {
    const char* name;
    Kind kind;
    int textKey;
    std::function<bool(const CAppConfig&)> shown;
    std::function<void(CAppConfig&, bool on)> change;
    bool display;
};

const std::vector<GeneralControl>& GeneralControls() {
    static const std::vector<GeneralControl> controls = {
        {"turnpage", Kind::Option, 101, [](const CAppConfig& c) { return c.mouse_wheel_action == 0; },
         [](CAppConfig& c, bool) {
             c.mouse_wheel_action = 0;
             c.show_wheel_favorite = false;
         },
         false},
        {"scale", Kind::Option, 102, [](const CAppConfig& c) { return c.mouse_wheel_action == 1; },
         [](CAppConfig& c, bool) { c.mouse_wheel_action = 1; }, false},
        {"double", Kind::Option, 104, [](const CAppConfig& c) { return !c.double_click_action; },
         [](CAppConfig& c, bool) { c.double_click_action = false; }, true},
        {"origin", Kind::Option, 105, [](const CAppConfig& c) { return c.double_click_action; },
         [](CAppConfig& c, bool) { c.double_click_action = true; }, true},
        {"tencent", Kind::Option, 107, [](const CAppConfig& c) { return !c.gps_map_vendor; },
         [](CAppConfig& c, bool) { c.gps_map_vendor = false; }, false},
        {"google", Kind::Option, 108, [](const CAppConfig& c) { return c.gps_map_vendor; },
         [](CAppConfig& c, bool) { c.gps_map_vendor = true; }, false},
        {"loop", Kind::Check, 110, [](const CAppConfig& c) { return c.view_folder_loop; },
         [](CAppConfig& c, bool on) { c.view_folder_loop = on; }, true},
        {"rotate_save", Kind::Check, 113, [](const CAppConfig& c) { return c.rotate_auto_save; },
         [](CAppConfig& c, bool on) { c.rotate_auto_save = on; }, false},
        {"ignore_icc", Kind::Check, 114, [](const CAppConfig& c) { return c.ignore_embedded_icc; },
         [](CAppConfig& c, bool on) { c.ignore_embedded_icc = on; }, true},
        {"hard_speed_up", Kind::Check, 10, [](const CAppConfig& c) { return c.hardware_zoom; },
         [](CAppConfig& c, bool on) { c.hardware_zoom = on; }, true},
        {"confirm_del", Kind::Check, 12, [](const CAppConfig& c) { return c.show_delete_confirm; },
         [](CAppConfig& c, bool on) { c.show_delete_confirm = on; }, false},
        {"long_graph", Kind::Check, 13, [](const CAppConfig& c) { return c.long_image_mode; },
         [](CAppConfig& c, bool on) { c.long_image_mode = on; }, true},
        {"only_one_wnd", Kind::Check, 19, [](const CAppConfig& c) { return c.only_one_instance; },
         [](CAppConfig& c, bool on) {
             c.only_one_instance = on;
             // Taken at once: a viewer started from now on hands its picture over (or not).
             if (DlgSetting2::InstanceReceiversRefresher()) DlgSetting2::InstanceReceiversRefresher()();
             c.Save();
         },
         false},
        {"cls_exit_service", Kind::Check, 20, [](const CAppConfig& c) { return c.completely_exit; },
         [](CAppConfig& c, bool on) {
             c.completely_exit = on;
             c.Save();
         },
         false},
        {"quick_indexes", Kind::Check, 21, [](const CAppConfig& c) { return c.quick_indexes != 0; },
         [](CAppConfig& c, bool on) {
             c.quick_indexes = on ? 1 : 0;
             skin::PostWindowMessage(skin::MainWindow(), kMsgQuickIndexesChanged, 0, on ? 1 : 0);
         },
         false},
    };
    return controls;
}

// Labels that only carry a text.
const std::pair<const char*, int> kLabels[] = {
    {"roller", 100},        {"dbclick", 103},    {"gps", 106},          {"max_multiple", 109},
    {"hard_speed_up_tip", 11}, {"long_graph_tip", 14}, {"save_jpeg_quality_desc", 15},
    {"quality_tip", 16},    {"sys_panel", 115},
};

}  // namespace

const QStringList& DlgSetting2::FittedOptionNames() {
    static const QStringList names = {"turnpage", "scale", "double", "origin", "loop",
                                      "rotate_save", "ignore_icc", "tencent", "google"};
    return names;
}

const QStringList& DlgSetting2::FittedCheckNames() {
    static const QStringList names = {"quick_indexes", "confirm_del", "long_graph",
                                      "hard_speed_up", "only_one_wnd", "cls_exit_service"};
    return names;
}

void DlgSetting2::FillGeneralPages() {
    const CAppConfig& config = CAppConfig::Instance();
    for (const auto& [name, key] : kLabels)
        if (skin::CControlUI* label = FindControl(QString::fromLatin1(name))) label->SetText(GetText(key));
    for (const GeneralControl& c : GeneralControls()) {
        auto* option = FindControlAs<skin::COptionUI>(QString::fromLatin1(c.name));
        if (!option) continue;
        option->SetText(GetText(c.textKey));
        option->Selected(c.shown(config), false);
    }
    if (auto* zoom = FindControlAs<skin::CEditUI>(QStringLiteral("num_multiple")))
        zoom->SetText(QString::number(config.max_zoom_ratio));
    if (auto* quality = FindControlAs<skin::CEditUI>(QStringLiteral("edt_quality"))) {
        quality->SetMaxChar(3);
        quality->SetText(QString::number(config.save_jpeg_quality));
    }
}

void DlgSetting2::FitWidths() {
    for (const QStringList* names : {&FittedOptionNames(), &FittedCheckNames()})
        for (const QString& name : *names) {
            skin::CControlUI* c = FindControl(name);
            if (!c) continue;
            const int text = QFontMetrics(c->GetFontObject()).horizontalAdvance(c->GetText());
            c->SetFixedWidth(text + c->GetTextPadding().left() + 14);
        }
}

bool DlgSetting2::GeneralControlChanged(const QString& name, bool on) {
    for (const GeneralControl& c : GeneralControls()) {
        if (name != QLatin1String(c.name)) continue;
        if (c.kind == Kind::Option && !on) return true;  // the other option of its group reports
        c.change(CAppConfig::Instance(), on);
        if (c.display) m_displayChanged = true;
        return true;
    }
    return false;
}

void DlgSetting2::NumberFieldChanged(const QString& name, const QString& text) {
    CAppConfig& config = CAppConfig::Instance();
    if (name == QLatin1String("num_multiple")) {
        if (const std::optional<int> v = MaxZoomFromText(text)) config.max_zoom_ratio = *v;
    } else if (name == QLatin1String("edt_quality")) {
        if (const std::optional<int> v = JpegQualityFromText(text)) config.save_jpeg_quality = *v;
    }
}
